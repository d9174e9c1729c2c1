/*
 * Defines the global application object, constructed during static initialization before main
 * runs.
 */
#include "wordaddin/mfc/include/mfc/CApplication.h"

CApplication theApp;
