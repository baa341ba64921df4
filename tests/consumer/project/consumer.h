// The checks of the two sources; each returns 0 when everything held, otherwise the number of the
// first check that failed.
#pragma once

int RunWindowsFirst();
