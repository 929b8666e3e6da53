/* Identifiers shared by the module's code and its resource script. Plain macros, so that
   the resource compiler reads them too. */
#ifndef VIDEO_PREVIEW_RESOURCE_IDS_H
#define VIDEO_PREVIEW_RESOURCE_IDS_H

/* Registration resources, one per command. */
#define PIPL_VIDEO_PREVIEW 16000
#define PIPL_SEND_TO_DEVICE 16001

/* Indexed lists: list L, index i is string L + i - 1. */
#define LIST_DIALOG_ENTRIES 7000
#define LIST_DESCRIPTIONS 8000
#define LIST_NO_DEVICE 9000

/* List 7000 entries. */
#define ENTRY_STANDARD 1
#define ENTRY_WIDESCREEN 2
#define ENTRY_CENTER_4X3 3
#define ENTRY_CROP_4X3 4
#define ENTRY_LETTERBOX 5
#define ENTRY_CROP_14X9 6
#define ENTRY_CENTER_16X9 7
#define ENTRY_PILLARBOX 8
#define ENTRY_DO_NOT_SCALE 9
#define ENTRY_SCALE_TO_FIT 10

/* List 8000 entries. */
#define DESC_OUTPUT_MODE 1
#define DESC_ASPECT_RATIO 2
#define DESC_PLACEMENT_4X3 3
#define DESC_PLACEMENT_16X9 4
#define DESC_IMAGE_SIZE 5
#define DESC_APPLY_PIXEL_ASPECT 6
#define DESC_WARNING 7
#define DESC_DEVICE_SETTINGS_LABEL 8
#define DESC_IMAGE_OPTIONS_LABEL 9
#define DESC_GENERAL 10

/* List 9000 entries. */
#define ENTRY_NO_DEVICE 1
#define ENTRY_DIALOG_NAME 2

/* Single strings. */
#define IDS_NTSC 3000
#define IDS_PAL 3001
#define IDS_ABOUT_TEXT 16000
#define IDS_ABOUT_CAPTION 16001

/* Dialog template and its controls. */
#define DIALOG_PREVIEW "FIREWIRE"
#define IDC_PLACEMENT 1001
#define IDC_IMAGE_SIZE 1002
#define IDC_ASPECT_RATIO 1003
#define IDC_OUTPUT_MODE_VALUE 1024
#define IDC_WARNING_TEXT 1026
#define IDC_APPLY_PIXEL_ASPECT 1027
#define IDC_DESCRIPTION 1028
#define IDC_DEVICE_SETTINGS_GROUP 1029
#define IDC_IMAGE_OPTIONS_GROUP 1030
#define IDC_OUTPUT_MODE_LABEL 1031
#define IDC_PLACEMENT_LABEL 1032
#define IDC_IMAGE_SIZE_LABEL 1033
#define IDC_ASPECT_RATIO_LABEL 1034
#define IDC_WARNING_ICON 115

/* Icon group of the pixel-aspect warning. */
#define ICON_WARNING 115

/* Manifest and version block. */
#define MANIFEST_MODULE 2
#define VERSION_BLOCK 1

#endif
