/*
 * Keeps the ids and e-mail as one set of texts behind a lock and mirrors them in a property set.
 * Readers copy the whole set under the lock, and changes reach the property set only through save,
 * apart from a new opaque id stored at construction.
 */
#include "analytics/UserIdentity.h"

namespace Analytics {

juce::String generateId()
{
    return juce::Uuid().toDashedString().toLowerCase();
}

namespace PostHog {

UserIdentity::Texts UserIdentity::snapshot() const
{
    std::lock_guard<std::mutex> guard(lock);
    return texts;
}

void UserIdentity::assign(const Texts& newTexts)
{
    std::lock_guard<std::mutex> guard(lock);
    texts = newTexts;
}

juce::String UserIdentity::getOpaqueId() const
{
    return snapshot().opaqueId;
}

juce::String UserIdentity::getUserId() const
{
    return snapshot().userId;
}

juce::String UserIdentity::getUserEmail() const
{
    return snapshot().userEmail;
}

juce::String UserIdentity::getDistinctId() const
{
    // Both ids come from one copy, so a change of user between the test and the result cannot mix
    // two identities.
    const auto current = snapshot();
    return current.userId.isNotEmpty() ? current.userId : current.opaqueId;
}

void UserIdentity::setUser(const juce::String& userId, const juce::String& email)
{
    std::lock_guard<std::mutex> guard(lock);
    texts.userId = userId;
    texts.userEmail = email;
}

void UserIdentity::forget()
{
    // Replaces all three texts at once, so no reader sees the new opaque id with the old user.
    assign({generateId(), {}, {}});
}

UserIdentityStorage::UserIdentityStorage(juce::PropertySet& propertySet) : settings(propertySet)
{
    Texts loaded;
    if (settings.containsKey(kOpaqueIdKey)) {
        loaded.opaqueId = settings.getValue(kOpaqueIdKey);
        // An empty stored id is replaced for this run but left in the set as it is.
        if (loaded.opaqueId.isEmpty())
            loaded.opaqueId = generateId();
    } else {
        loaded.opaqueId = generateId();
        // Stored at once, so the next identity built from this set finds the same id.
        settings.setValue(kOpaqueIdKey, loaded.opaqueId);
    }
    loaded.userId = settings.getValue(kUserIdKey);
    loaded.userEmail = settings.getValue(kUserEmailKey);
    assign(loaded);
}

void UserIdentityStorage::save()
{
    // Copied first, so the identity's lock is not held while the property set is written.
    const auto current = snapshot();
    settings.setValue(kOpaqueIdKey, current.opaqueId);
    settings.setValue(kUserIdKey, current.userId);
    settings.setValue(kUserEmailKey, current.userEmail);
}

void UserIdentityStorage::reset()
{
    forget();
    save();
}

} // namespace PostHog
} // namespace Analytics
