#pragma once
// Localised texts and the interface-language switch. Every text of the library and of the app
// lives in the library's resource bundle "NorvalixSharedLibrary.bundle", which sits next to the
// library's shared object, one "<lang>.lproj" folder a language ("Base.lproj" for English).
//
// The switch changes the language of a running process: it attaches the chosen language folder
// to the main bundle and to the library's resource bundle, so every later lookup through those
// bundle objects answers in that language (bundles are one object per folder, so a bundle object
// obtained later for the same folder sees it too). It also stores the choice under
// "AppleLanguages", which the platform reads when the next process starts; the preferred
// localisations, and with them Language::currentLanguageIdentifier(), change only then.
//
// Thread: the switch runs on the main thread (its one-time first step is guarded against a
// concurrent first call); lookups may come from any thread. Bundles live for the whole process.
#include "platform/foundation/Bundle.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace platform {
class Image;
}

namespace norvalix {

// The text of `key` in `bundle`'s default strings table; the key itself when there is none.
// `comment` is for translators only.
std::string Localize(const std::string& key, const platform::Bundle& bundle, const std::string& comment);

// The library's resource bundle: the same object on every call. When the resource bundle is
// missing (a packaging fault) it is an empty bundle whose lookups answer with the key.
platform::Bundle& NorvalixUIBundle();

// The text of `key` in the library's resource bundle: what every screen shows.
//   label->setText(localized("COMMON_OK"));
std::string localized(std::string_view key);

// The image `name` of `bundle` (the library's resource bundle unless another is given) at the
// main screen's scale, shared for an image view or a bar item; null when the bundle has none.
//   imageView->setImage(bundleImage("logo.png"));
//   button->setImage(bundleImage("keypad_delete", platform::Bundle::main()), state);
std::shared_ptr<const platform::Image> bundleImage(std::string_view name, const platform::Bundle& bundle = NorvalixUIBundle());

// The library's code bundle: the folder that holds the library's shared object, where its own
// resources (the store model) are copied. The same object on every call.
platform::Bundle& NorvalixCodeBundle();

// Switches the interface language to `languageCode` (a code of Language::localizationsWithLabels).
// Writes "LANG: ..." lines to the console. A bundle without the language's folder keeps the
// language it had.
void setLanguageCode(const std::string& languageCode);

// Detaches the language folders from the current main bundle and the library's resource bundle
// and lets the next switch run its one-time step again. Tests only; never while a switch runs.
void resetLanguageSwitchForTesting();

// The lookup for the app's class-based code.
class LocalizationMacro {
public:
    // The text of `key` in the library's resource bundle, located afresh at each call.
    static std::string Localize(const std::string& key);
};

}  // namespace norvalix
