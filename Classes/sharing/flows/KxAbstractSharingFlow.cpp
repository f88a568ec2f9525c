/*
 * Gives flows their default behaviour and a small keyed store inside a JSON object. Saving goes
 * through saveProperty and restoring through loadTextForKey, and both build the key with
 * savedKeyFor, so the two directions agree. Optional operations throw until a subclass overrides
 * them.
 */
#include "Classes/sharing/flows/KxAbstractSharingFlow.h"

#include "Classes/sharing/KxSharingExceptions.h"

namespace {
// Saving and restoring share these names; changing one makes values already saved under the old
// name unreachable.
constexpr const char* kIdKey = "id";
constexpr const char* kMessageKey = "message";
}  // namespace

// A key missing from the dictionary leaves its property as it is: the key is
// missing when the property had no value when saved, or when the flow was not
// on the screen that wrote the file; either way the flow keeps what its
// factory gave it (its identifier above all).
void KxAbstractSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    // className() is virtual, so these base properties too are filed under the name of the
    // concrete flow.
    saveProperty(id_, kIdKey, dictionary);
    saveProperty(message_, kMessageKey, dictionary);
}

void KxAbstractSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    if (auto v = loadTextForKey(kIdKey, dictionary)) id_ = v;
    if (auto v = loadTextForKey(kMessageKey, dictionary)) message_ = v;
}

// There is no sensible default type, so a concrete flow has to override this before anyone asks
// for it.
unsigned KxAbstractSharingFlow::shareType() const { throw KxInternalInconsistencyException("Not implemented"); }

void KxAbstractSharingFlow::convertWithFeedback(KxTaskFeedbackPtr) {
    throw KxSharingFlowUnsupportedOperationException();
}

void KxAbstractSharingFlow::authorizeWithFeedback(KxTaskFeedbackPtr, std::shared_ptr<KxViewController>) {
    throw KxSharingFlowUnsupportedOperationException();
}

void KxAbstractSharingFlow::cancelAuthorizing() { throw KxSharingFlowUnsupportedOperationException(); }

void KxAbstractSharingFlow::setShareFile(const std::optional<std::string>&) {
    throw KxSharingFlowUnsupportedOperationException();
}

void KxAbstractSharingFlow::publishWithFeedback(KxTaskFeedbackPtr, std::shared_ptr<KxViewController>) {
    throw KxInternalInconsistencyException("Not implemented");
}

void KxAbstractSharingFlow::cancelPublishing() { throw KxSharingFlowUnsupportedOperationException(); }

std::optional<std::string> KxAbstractSharingFlow::shareLink() const {
    throw KxSharingFlowUnsupportedOperationException();
}

void KxAbstractSharingFlow::uploadWithFeedback(KxTaskFeedbackPtr) { throw KxSharingFlowUnsupportedOperationException(); }

void KxAbstractSharingFlow::setComment(const std::optional<std::string>&) {
    throw KxSharingFlowUnsupportedOperationException();
}

void KxAbstractSharingFlow::createTemplateComment() { throw KxSharingFlowUnsupportedOperationException(); }

std::string KxAbstractSharingFlow::savedKeyFor(const std::string& key) const {
    // With the class name "KxAbstractImageSharingFlow" and the key "message" this gives
    // "KxAbstractImageSharingFlow.message", which lets flows of different classes share one
    // dictionary without overwriting each other.
    return std::string(className()) + "." + key;
}

void KxAbstractSharingFlow::saveProperty(const nlohmann::json& value, const std::string& key,
                                         nlohmann::json& dictionary) const {
    // Erasing or indexing by key throws on JSON that is neither null nor an object, so any other
    // value is replaced by an empty object first.
    if (!dictionary.is_object()) dictionary = nlohmann::json::object();
    // Erasing, rather than skipping, keeps a value from an earlier save from coming back on
    // restore.
    if (value.is_null())
        dictionary.erase(savedKeyFor(key));
    else
        dictionary[savedKeyFor(key)] = value;
}

void KxAbstractSharingFlow::saveProperty(const std::optional<std::string>& value, const std::string& key,
                                         nlohmann::json& dictionary) const {
    // An absent value becomes JSON null, which the other overload treats as a removal; an empty
    // text is still a value and is stored.
    saveProperty(value ? nlohmann::json(*value) : nlohmann::json(), key, dictionary);
}

nlohmann::json KxAbstractSharingFlow::loadPropertyForKey(const std::string& key,
                                                         const nlohmann::json& dictionary) const {
    // Looking up a key in a non-object finds nothing, and the caller sees the same null as for a
    // missing key.
    if (!dictionary.is_object()) return nullptr;
    auto it = dictionary.find(savedKeyFor(key));
    return it == dictionary.end() ? nlohmann::json() : *it;
}

std::optional<std::string> KxAbstractSharingFlow::loadTextForKey(const std::string& key,
                                                                 const nlohmann::json& dictionary) const {
    nlohmann::json v = loadPropertyForKey(key, dictionary);
    // The type is checked first because get<std::string>() throws on a number or null.
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}
