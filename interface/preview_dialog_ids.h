/* The preview dialog as a host sees it: its template name, its controls and the module's
   indexed text lists. Plain macros, so that the resource compiler reads them too. */
#ifndef VIDEO_PREVIEW_DIALOG_IDS_H
#define VIDEO_PREVIEW_DIALOG_IDS_H

/* Indexed lists: list L, index i is string L + i - 1. */
#define LIST_DIALOG_ENTRIES 7000
#define LIST_DESCRIPTIONS 8000
#define LIST_NO_DEVICE 9000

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
#define IDC_DESCRIPTION_GROUP -1

#endif
