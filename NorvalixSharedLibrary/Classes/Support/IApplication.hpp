#pragma once
// The service locator: the app's application object implements it and owns, for the life of the
// process, one instance of every service. Library services keep a reference to it and reach every
// other service through it, never the app directly.
//
// Threads: the getters may be called from any thread (the synchronisation job reaches
// `crashReporter`, `networking` and `dataController` from its queue); the rest is main thread.
#include <memory>
#include <string>

namespace platform {
class AuthorizationFlowSession;
}

namespace norvalix {

class CrashReporterType;
class NetworkingType;
class UserAccountModelType;
class SettingsPersistenceType;
class NetworkReachabilityType;
class InterfaceDisplayConfigurationType;
class NotebookSynchronizationJobType;
class DataController;
class LoggerType;
class NoteDataFinderType;

class IApplication {
public:
    virtual ~IApplication() = default;

    virtual CrashReporterType& crashReporter() = 0;
    virtual std::string appName() const = 0;
    virtual std::string appVersion() const = 0;
    virtual std::string buildNum() const = 0;
    virtual std::string osInfo() = 0;
    virtual std::string msAuthUrlScheme() const = 0;
    virtual bool big() const = 0;
    // 0 not determined, 1 portrait, 2 portrait upside down, 3 landscape left, 4 landscape right.
    virtual int currentOrientation() const = 0;
    virtual void userWasLoggedOut() = 0;
    // The pending external sign-in session, if any.
    virtual std::shared_ptr<platform::AuthorizationFlowSession> currentAuthorizationFlow() const = 0;
    virtual void setCurrentAuthorizationFlow(std::shared_ptr<platform::AuthorizationFlowSession> flow) = 0;
    virtual NetworkingType& networking() = 0;
    virtual UserAccountModelType& userAccountModel() = 0;
    virtual SettingsPersistenceType& persistence() = 0;
    virtual NetworkReachabilityType& networkReachability() = 0;
    virtual InterfaceDisplayConfigurationType& displayConfiguration() = 0;
    virtual NotebookSynchronizationJobType& notebookSynchronizationJob() = 0;
    virtual DataController& dataController() = 0;
    virtual LoggerType& logger() = 0;
    virtual NoteDataFinderType& noteDataFinder() = 0;
};

}  // namespace norvalix
