/*
 * Defines theApp, the global application object with static storage duration.
 */
#include "mfc/CApplication.h"

CApplication theApp;
