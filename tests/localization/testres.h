/* Identifiers of the test resource module, shared by its script and the tests. */
#pragma once

#define IDD_SETTINGS 100
#define IDC_PORT_LABEL 1001
#define IDC_PORT 1002
#define IDC_BAUD 1003
#define IDC_LOG 1004
#define IDC_GROUP 1005
#define IDC_EMPTY 1006
#define IDM_MAIN 200
#define ID_FILE_OPEN 2001
#define ID_FILE_SAVE 2002
#define ID_FILE_EXIT 2003
#define ID_RECENT_1 2004
#define ID_VIEW_TOOLBAR 2010
#define ID_VIEW_COLUMN 2011
#define ID_VIEW_BAR 2012
#define ID_VIEW_STATUS 2013
#define ID_HIDDEN_INSIDE 2020
#define IDS_OPEN 1
#define IDS_MULTILINE 2
#define IDS_FAR 300
