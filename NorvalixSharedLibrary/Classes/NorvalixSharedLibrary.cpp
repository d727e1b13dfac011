// The library's version text, so that the shared object always has a symbol of its own.
namespace norvalix {
const char* sharedLibraryVersion() { return "1.0"; }
}  // namespace norvalix
