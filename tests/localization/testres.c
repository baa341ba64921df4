/* The test resource module: a dialog, a menu and strings for the translator's tests; no code of note. */
__declspec(dllexport) int ostrand_loc_testres(void)
{
    return 0;
}
