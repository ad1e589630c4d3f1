#pragma once
// Who the analytics documents are about: an anonymous opaque id, and a user id
// and e-mail once `identify` names the user. The texts are read by the reporting
// thread and written by the caller of `identify`, each under the identity's lock.

#include <juce_core/juce_core.h>

#include <mutex>

namespace Analytics {

// A new random version-4 UUID, dashed lower-case, 36 characters.
juce::String generateId();

namespace PostHog {

class UserIdentity {
public:
    virtual ~UserIdentity() = default;

    // Writes the texts wherever they are kept; nothing in this class.
    virtual void save() {}

    juce::String getOpaqueId() const;
    juce::String getUserId() const;
    juce::String getUserEmail() const;
    // The user id, or the opaque id while the user is anonymous.
    juce::String getDistinctId() const;

    void setUser(const juce::String& userId, const juce::String& email);
    // A new anonymous identity: new opaque id, no user id or e-mail. Not saved.
    void forget();

protected:
    struct Texts {
        juce::String opaqueId;
        juce::String userId;
        juce::String userEmail;
    };
    Texts snapshot() const;
    void assign(const Texts& texts);

private:
    mutable std::mutex lock;
    Texts texts;
};

// The identity kept in the shell's property set (case-sensitive keys), which must
// outlive it. Read at construction; written at construction and by save.
class UserIdentityStorage final : public UserIdentity {
public:
    static constexpr const char* kOpaqueIdKey = "AnalyticsSettings.PostHog.opaqueId";
    static constexpr const char* kUserIdKey = "AnalyticsSettings.PostHog.userId";
    static constexpr const char* kUserEmailKey = "AnalyticsSettings.PostHog.userEmail";

    explicit UserIdentityStorage(juce::PropertySet& settings);

    void save() override;
    // A new anonymous identity, saved.
    void reset();

private:
    juce::PropertySet& settings;
};

} // namespace PostHog
} // namespace Analytics
