/*
 * Sends touches through the inherited static event(), needing no instance.
 */
#include "KxMarketing/Analytics/KxPurrvoAnalitics.h"

void KxPurrvoAnalitics::logUITouch(const std::string& touches) { event("UITouches", {{"touches", touches}}); }
