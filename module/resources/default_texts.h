/* English default texts of the indexed lists. The string table uses each twice: after the
   localisation key of its list entry, and again as a plain string. Read only by the resource
   compiler. */
#ifndef VIDEO_PREVIEW_DEFAULT_TEXTS_H
#define VIDEO_PREVIEW_DEFAULT_TEXTS_H

#define TEXT_STANDARD "Standard (4:3)"
#define TEXT_WIDESCREEN "Widescreen (16:9)"
/* The 4:3 placements follow in stored order, 0 to 3. ChooseMapping takes 2 as letterbox and
   anything outside 0 to 2 as the 14:9 mapping, so a list shown in another order would pick the
   wrong mapping. */
#define TEXT_CENTER "Center"
/* Without scaling, the geometry maps this choice, placement 1, exactly as Center, placement 0. */
#define TEXT_CROP_4X3 "Crop to 4:3"
#define TEXT_LETTERBOX "Letterbox"
#define TEXT_CROP_14X9 "Crop to 14:9/Letterbox"
#define TEXT_PILLARBOX "Pillarbox"
/* The pixel correction ratio still shapes the destination with this choice; only the fitting to
   the frame is left out. */
#define TEXT_DO_NOT_SCALE "Do Not Scale"
#define TEXT_SCALE_TO_FIT "Scale to Fit Within Frame"

/* Adjacent literals are joined with nothing between them, so here and below each piece but the
   last ends in its own space. */
#define TEXT_OUTPUT_MODE                                                                 \
    "The Output Mode is set by the device. To get an accurate preview, the document Pixel " \
    "Aspect Ratio should match the Output Mode (if a D1/DV setting is used)."
#define TEXT_ASPECT_RATIO \
    "The Aspect Ratio of the device determines which Placement options are available."
/* The placement help comes in two versions because the 14:9 option belongs to the 4:3 list alone. */
#define TEXT_PLACEMENT_4X3                                                                    \
    "Placement determines how the image is set within the device display. Select a 14:9 or " \
    "16:9 option if the document is intended for widescreen output."
#define TEXT_PLACEMENT_16X9                                                           \
    "Placement determines how the image is set within the device display. Select 16:9 " \
    "if the document is intended for widescreen output."
#define TEXT_IMAGE_SIZE \
    "Image Size controls whether the document pixels are scaled to the device display."
#define TEXT_APPLY_PIXEL_ASPECT                                                              \
    "Apply the document Pixel Aspect Ratio to the preview to see the same appearance on the " \
    "device as you see in Imagewerk (when View > Pixel Aspect Ratio is on)."
#define TEXT_WARNING                                                                       \
    "If the preview appears distorted, make sure the Device Settings match the device. If " \
    "this does not correct the image, check the document Pixel Aspect Ratio."
#define TEXT_DEVICE_SETTINGS_LABEL \
    "Select the Device Settings to match the properties of the attached device."
#define TEXT_IMAGE_OPTIONS_LABEL \
    "Select the Image Options to adjust the preview on the device display."
/* Names the menu path of the second command, whose entry point clears showDialog; the wording has
   to follow that command's title. */
#define TEXT_GENERAL                                                                         \
    "To show the current frame on the attached device and bypass this dialog, use File > " \
    "Export > Send Video Preview to Device."

#define TEXT_NO_DEVICE "No Device Connected"
#define TEXT_DIALOG_NAME "Video Preview"

#endif
