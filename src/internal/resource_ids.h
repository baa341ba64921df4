// Identifiers of the library's own resources (shared by the resource script and the sources).
#pragma once

#define IDS_SOURCE_WIN32 101
#define IDS_SOURCE_RECEIVER 102
#define IDS_SOURCE_XML 103
#define IDS_SOURCE_MATRIX 104
#define IDS_SUCCESS 105
#define IDS_BUTTON_OK 106
#define IDS_BUTTON_CANCEL 107
#define IDS_BUTTON_ABORT 108
#define IDS_BUTTON_RETRY 109
#define IDS_BUTTON_IGNORE 110
#define IDS_BUTTON_YES 111
#define IDS_BUTTON_NO 112
#define IDS_MATRIX_INVALID_DIMENSION 113
#define IDS_MATRIX_INCOMPATIBLE_DIMENSION 114
#define IDS_MATRIX_INVALID_INDEX 115
#define IDS_MATRIX_DIVISION_BY_ZERO 116

// Dialog templates.
#define IDD_REPORT 107
#define IDD_REPORT_DETAIL 108
#define IDD_TIP 109
#define IDD_TIP_WORK 110

// Group icons of the message types.
#define IDI_OSTRAND_ERROR 105
#define IDI_OSTRAND_WARNING 106
#define IDI_OSTRAND_INFORMATION 107
#define IDI_OSTRAND_QUESTION 108

// Controls of the report dialog: the buttons 1001 to 1003 form a row of three, 1007 and 1008 a row of
// two; each shown button is renumbered to the command it stands for.
#define IDC_REPORT_BUTTON1 1001
#define IDC_REPORT_BUTTON2 1002
#define IDC_REPORT_BUTTON3 1003
#define IDC_REPORT_ICON 1004
#define IDC_REPORT_MESSAGE 1005
#define IDC_REPORT_INFO 1006
#define IDC_REPORT_PAIR1 1007
#define IDC_REPORT_PAIR2 1008

// Controls of the detail dialog (IDC_REPORT_MESSAGE again for the message, IDCANCEL for Close).
#define IDC_DETAIL_SOURCE 1007
#define IDC_DETAIL_FUNCTION 1008
#define IDC_DETAIL_FILE 1009
#define IDC_DETAIL_LINE 1010
#define IDC_DETAIL_FILE2 1011
#define IDC_DETAIL_LINE2 1012
#define IDC_DETAIL_LABEL_SOURCE 1020
#define IDC_DETAIL_LABEL_FUNCTION 1021
#define IDC_DETAIL_LABEL_FILE 1022
#define IDC_DETAIL_LABEL_LINE 1023
#define IDC_DETAIL_LABEL_FILE2 1024
#define IDC_DETAIL_LABEL_LINE2 1025
#define IDC_DETAIL_LABEL_MESSAGE 1026

// Controls of the tip dialog (IDCANCEL for Cancel).
#define IDC_TIP_ICON 1004
#define IDC_TIP_TEXT 1012

// The caption bar's child identifier in the library's dialogs.
#define IDC_CAPTION_BAR 0xFFFE
