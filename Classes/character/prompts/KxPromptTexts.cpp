/*
 * Looks the table up at every call, so a newly installed one applies at once.
 */
#include "Classes/character/prompts/KxPromptTexts.h"

#include "platform/foundation/Context.h"

std::string KxPromptTexts::localized(const std::string& key) {
    if (auto table = foundation::Context::current().find<KxPromptTexts>()) return table->localizedText(key);
    return key;
}
