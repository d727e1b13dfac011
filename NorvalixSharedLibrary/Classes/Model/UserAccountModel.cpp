#include "Classes/Model/UserAccountModel.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/NotebookSynchronizationJobType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "platform/foundation/NotificationCenter.hpp"

namespace norvalix {

UserAccountModel::UserAccountModel(IApplication& application) : application_(application) {}

std::string UserAccountModel::connectedID() const {
    return application_.persistence().connectedID().value_or("");
}

bool UserAccountModel::isLoggedIn() const { return !connectedID().empty(); }

void UserAccountModel::consume(const nlohmann::json& loginOrSignupResponseObject) {
    const nlohmann::json& reply = loginOrSignupResponseObject;
    if (!reply.is_object() || reply.empty()) return;
    for (const auto& item : reply.items()) {
        if (!item.value().is_string()) return;  // not a dictionary from text to text
    }
    auto token = reply.find(ACCESS_TOKEN_RESPONSE_KEY);
    auto id = reply.find(CONNECTED_ID_RESPONSE_KEY);
    if (token == reply.end() || id == reply.end()) return;

    SettingsPersistenceType& persistence = application_.persistence();
    persistence.setAccessToken(token->get<std::string>());
    persistence.setConnectedID(id->get<std::string>());
    platform::NotificationCenter::defaultCenter().post(UserAccountStateUpdate());
    refreshUserData();
}

void UserAccountModel::refreshUserData() {
    if (!isLoggedIn()) return;
    application_.networking().getUserData([this](bool success, const std::optional<UserData>& userData) {
        // A failed refresh keeps the stored profile and tells nobody.
        if (success && userData) handleUserInfo(*userData);
    });
}

void UserAccountModel::handleUserInfo(const UserData& userData) {
    SettingsPersistenceType& persistence = application_.persistence();
    // A field the profile lacks removes the stored value.
    persistence.setFirstName(userData.firstName);
    persistence.setLastName(userData.lastName);
    persistence.setUserEmail(userData.email);
    persistence.setRegistrationDate(userData.registrationDate);
    persistence.setUserHasPassword(userData.hasPassword);
    platform::NotificationCenter::defaultCenter().post(UserAccountInfoUpdated());
}

void UserAccountModel::prepareLogout() {
    // Not waited for: the job stops before its next request.
    application_.notebookSynchronizationJob().stopJob();
    application_.persistence().logout();
    application_.dataController().logout();
    platform::NotificationCenter::defaultCenter().post(UserAccountStateUpdate());
}

void UserAccountModel::logOut() {
    prepareLogout();
    // Carries the token that persistence.logout() set aside; the reply is ignored.
    application_.networking().logOut();
}

void UserAccountModel::logoutUserAndPromptForLogin() {
    prepareLogout();
    application_.userWasLoggedOut();
}

platform::Task<void> UserAccountModel::updateAccountInfo(const std::string& firstName, const std::string& lastName) {
    IApplication& application = application_;
    // Continuations on the completing thread (the main thread, where replies arrive), so the
    // stored names change as soon as the service accepted each one.
    return application.networking()
        .updateUserField(UserField::firstName, firstName)
        .onSuccess(
            [&application, firstName, lastName] {
                application.persistence().setFirstName(firstName);
                return application.networking().updateUserField(UserField::lastName, lastName);
            },
            platform::immediateExecutor())
        .onSuccess([&application, lastName] { application.persistence().setLastName(lastName); },
                   platform::immediateExecutor());
}

}  // namespace norvalix
