/* Identifiers shared by the module's code and its resource script. Plain macros, so that
   the resource compiler reads them too. */
#ifndef VIDEO_PREVIEW_RESOURCE_IDS_H
#define VIDEO_PREVIEW_RESOURCE_IDS_H

/* The dialog's template, controls and indexed lists, which a host's script drives too. */
#include "interface/preview_dialog_ids.h"

/* Registration resources, one per command. */
#define PIPL_VIDEO_PREVIEW 16000
#define PIPL_SEND_TO_DEVICE 16001

/* List 7000 (LIST_DIALOG_ENTRIES) entries. */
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

/* Plain repeats of list default texts, and the device-error texts: kept in the string table
   for other programs; no code of the module loads them. */
#define IDS_PLAIN_CENTER_4X3 2000
#define IDS_PLAIN_CROP_4X3 2001
#define IDS_PLAIN_LETTERBOX 2002
#define IDS_PLAIN_CROP_14X9 2003
#define IDS_PLAIN_CENTER_16X9 2004
#define IDS_PLAIN_PILLARBOX 2005
#define IDS_PLAIN_DO_NOT_SCALE 2010
#define IDS_PLAIN_SCALE_TO_FIT 2011
#define IDS_PLAIN_STANDARD 4001
#define IDS_PLAIN_WIDESCREEN 4002
#define IDS_PLAIN_DEVICE_SETTINGS_LABEL 5000
#define IDS_PLAIN_OUTPUT_MODE 5001
#define IDS_PLAIN_ASPECT_RATIO 5002
#define IDS_PLAIN_IMAGE_OPTIONS_LABEL 5003
#define IDS_PLAIN_PLACEMENT_4X3 5004
#define IDS_PLAIN_PLACEMENT_16X9 5005
#define IDS_PLAIN_IMAGE_SIZE 5006
#define IDS_PLAIN_APPLY_PIXEL_ASPECT 5007
#define IDS_PLAIN_WARNING 5008
#define IDS_PLAIN_GENERAL 5009
#define IDS_PLAIN_WARNING_AGAIN 5010
#define IDS_DEVICE_NOT_ATTACHED 10000
#define IDS_DEVICE_GRAPH_ERROR 10001
#define IDS_DEVICE_IN_USE 10002
#define IDS_DEVICE_STATE_ERROR 10003
#define IDS_DEVICE_NO_TRANSPORT 10004
#define IDS_DEVICE_THREAD_FAILED 10005
#define IDS_DEVICE_LIBRARY_NOT_LOADED 10006
#define IDS_DEVICE_UNDEFINED_ERROR 10020

/* Icon group of the pixel-aspect warning. */
#define ICON_WARNING 115

/* Manifest and version block. */
#define MANIFEST_MODULE 2
#define VERSION_BLOCK 1

#endif
