/*
 * Builds the keypad's views in code and registers the builders under nib names, so
 * registerKeypadNibsIfNeeded has to run before any of these nibs is loaded. One routine,
 * buildKeypad, serves both the small and the large keypad: a geometry value gives it the sizes,
 * the key table gives it the keys, and the finished pieces go to the KeypadView as named outlets.
 * Several pieces, such as the pages and the letter views, are handed over without a parent, so
 * this code does not decide which of them is on show. buildCompleteKeypad makes the surrounding
 * frame with its toggle tabs and passes the constraints to the controller that owns the nib.
 * Nothing is kept between builds; the builders share just the constants and the key table.
 */
#include "Classes/Keypad/KeypadNibs.hpp"

#include "Classes/Keypad/CompleteKeypadViewController.hpp"
#include "Classes/Keypad/KeypadKeys.hpp"
#include "Classes/Keypad/KeypadView.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/ClassRegistry.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/ScrollView.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace norvalix {

namespace {

using platform::AutoresizingMask;
using platform::Button;
using platform::Color;
using platform::ControlEvents;
using platform::ControlState;
using platform::Font;
using platform::NibContext;
using platform::Rect;
using platform::View;

// The keypad's proportions. Both nibs share them, so the large keypad is the small one drawn
// bigger (768 x 560 against 320 x 296), with fonts of its own.
struct KeypadGeometry {
    // The caller sets width and height; the proportions below follow from them. The small keypad,
    // 320 x 296, is the source of the worked numbers in this struct.
    double width;
    double height;
    // Picks the gaps, corner radii, fonts and page button width. It does not change the overall
    // size, so it has to agree with the width and height passed beside it.
    bool large;

    double gap() const { return large ? 4 : 2; }
    // Rounded to whole points: 29.6 becomes 30 on the small keypad, and 56 stays 56 on the large
    // one.
    double stripHeight() const { return std::round(height * 0.1); }
    double editingRowHeight() const { return std::round(height * 0.13); }
    double mainTop() const { return stripHeight(); }
    // Taken as the remainder, not as a rounded share of its own, so the three bands add up exactly
    // to the height: 30 + 228 + 38 = 296. Rounding this one too could leave a seam or an overlap.
    double mainHeight() const { return height - stripHeight() - editingRowHeight(); }
    double changingWidth() const { return std::round(width * 0.4); }
    // The remainder again, so the two areas meet without a gap: 128 + 192 = 320 on the small
    // keypad, 307 + 461 = 768 on the large one.
    double fixedWidth() const { return width - changingWidth(); }
    // Six rows fill the main area, 38 points each on the small keypad. The pages and the fixed pad
    // both use this height, so their rows line up side by side.
    double cellHeight() const { return mainHeight() / 6; }
    // Seven large buttons fill the strip exactly. Seven small ones take 448 points, more than the
    // strip's 320, so the last ones come into view just by scrolling.
    double pageButtonWidth() const { return large ? width / 7 : 64; }
    Font keyFont() const { return Font("Symbola", large ? 30 : 16); }
    // The nib's own font, kept by the keys whose font the keypad does not set (tags 137 to 154,
    // 350 and above).
    Font wordFont() const { return Font("Symbola", large ? 18 : 11); }
    Font goFont() const { return Font::boldSystemFont(large ? 26 : 15); }
};

// Also the colour of the toggle tabs and the holder in buildCompleteKeypad, so the tab and the
// keypad below it look like one surface. Change them together.
const Color kKeypadBackground = Color::rgba(0.80, 0.82, 0.86);
const Color kStripBackground = Color::rgba(0.70, 0.72, 0.77);
const Color kPlainKey = Color::white(1.0);
const Color kFunctionKey = Color::rgba(0.91, 0.93, 0.96);
const Color kEditingKey = Color::rgba(0.66, 0.69, 0.75);
const Color kGoKey = Color::rgba(0.86, 0.25, 0.35);
const Color kKeyTitle = Color::white(0.10);

// A key in the cell `cell` (the gap stays free around it), sending `action` to the keypad.
std::shared_ptr<Button> makeKey(NibContext& nib, KeypadView& keypad, const KeypadGeometry& geometry, Rect cell,
                                const std::string& face, int tag, const char* action, Color background,
                                const Font& font) {
    // The gap is taken off every side, so neighbouring keys stand two gaps apart. A small fixed
    // pad cell of 32 x 38 holds a key of 28 x 34.
    const double gap = geometry.gap();
    auto key = nib.make<Button>();
    key->setFrame({cell.origin.x + gap, cell.origin.y + gap, cell.size.width - 2 * gap, cell.size.height - 2 * gap});
    // A press is resolved through this tag, so it has to match the key table. The editing keys
    // pass 0, which has no entry there, and act through their action alone.
    key->setTag(tag);
    key->setTitle(face, ControlState::normal);
    key->setTitleColor(kKeyTitle, ControlState::normal);
    key->setFont(font);
    key->setBackgroundColor(background);
    key->setCornerRadius(geometry.large ? 8 : 5);
    key->setIsAccessibilityElement(true);
    key->setAccessibilityLabel(face);
    // The target is the keypad view itself, not the controller, so the action string has to name
    // an action that KeypadView handles.
    key->addTarget(&keypad, action, ControlEvents::touchUpInside);
    return key;
}

// Picks the white look on the fixed pad. The letters 46 to 71 count as plain, so tag 69, which
// lies on the fixed pad as well as on the letters page, is white in both places.
bool isPlainKey(int tag) { return (tag >= 1 && tag <= 10) || (tag >= 46 && tag <= 71); }

Font fontForKey(const KeypadGeometry& geometry, int tag) {
    // Used for the changing pages alone: the fixed pad and the letter views ask for keyFont
    // directly, whatever the tag.
    if ((tag >= 137 && tag <= 154) || tag >= 350) return geometry.wordFont();
    return geometry.keyFont();
}

// A page of the changing area: rows of six units, each key as wide as its span.
std::shared_ptr<View> makePage(NibContext& nib, KeypadView& keypad, const KeypadGeometry& geometry, KeypadPage page) {
    // A key one unit wide is about 21.3 points on the small keypad (128 / 6), narrower than the 32
    // points of a fixed pad key.
    const double unit = geometry.changingWidth() / 6;
    const double rowHeight = geometry.cellHeight();
    std::vector<std::shared_ptr<Button>> keys;
    double x = 0;
    double y = 0;
    for (const auto& key : keypadKeysOn(page)) {
        // A key that does not fit in what is left of the row moves whole to the next one. With
        // spans 2, 2 and 3 the third key wraps, since 4 + 3 is over 6, and two units stay empty. A
        // span has to be at most 6, because a wrap cannot make room for more.
        if (x + key.span > 6) {
            x = 0;
            ++y;
        }
        keys.push_back(makeKey(nib, keypad, geometry, {x * unit, y * rowHeight, key.span * unit, rowHeight},
                               std::string(key.face), key.tag, "keyPressed:", kFunctionKey,
                               fontForKey(geometry, key.tag)));
        x += key.span;
    }
    // x goes back to 0 only when another key follows, so a full last row leaves it at 6 and is
    // still counted. It is 0 here just for a page without keys, which gives no rows.
    const double rows = x > 0 ? y + 1 : y;
    auto view = nib.make<View>();
    // A short page is stretched to the whole changing area, and a long one grows past it. On the
    // small keypad, four rows (152) give a page 228 high, while eight rows give 304.
    view->setFrame({0, 0, geometry.changingWidth(), std::max(rows * rowHeight, geometry.mainHeight())});
    // The keys were collected first because the page's height is known only after the last one has
    // been placed.
    for (auto& key : keys) view->addSubview(key);
    return view;
}

// The editing keys along the bottom of a side: each entry is (face, action, units of `units`).
struct EditingKey {
    std::string face;
    const char* action;
    double units;
    // Name of the keypad outlet that receives the key, or null for a key the keypad needs no
    // reference to. Rows that leave it out get null.
    const char* outlet = nullptr;
};

void addEditingRow(NibContext& nib, KeypadView& keypad, const KeypadGeometry& geometry, View& side, double top,
                   double height, double units, const std::vector<EditingKey>& row) {
    // `units` is how many units span the full width, so the entries' units should add up to it: 2
    // + 1 + 1 + 4 + 2 = 10 for the letters, six ones for the numbers side. A smaller sum leaves
    // the right end empty, a larger one runs past the edge.
    const double unitWidth = geometry.width / units;
    double x = 0;
    for (const auto& entry : row) {
        // Turned into a string so that the text is compared; comparing the two pointers would
        // compare addresses.
        const bool go = std::string(entry.action) == "pressedGo:";
        const bool space = std::string(entry.action) == "space:";
        auto key = makeKey(nib, keypad, geometry, {x * unitWidth, top, entry.units * unitWidth, height}, entry.face, 0,
                           entry.action, go ? kGoKey : (space ? kPlainKey : kEditingKey),
                           go ? geometry.goFont() : geometry.keyFont());
        // Has to follow makeKey, which has already set the dark title and used the face as the
        // accessibility label. Both are replaced here.
        if (go) {
            key->setAccessibilityLabel("GO_BUTTON");
            key->setTitleColor(Color::white(1.0), ControlState::normal);
        }
        side.addSubview(key);
        if (entry.outlet) nib.outlet(keypad, entry.outlet, key);
        x += entry.units;
    }
}

// One view of letters, lower or upper case.
std::shared_ptr<View> makeLetters(NibContext& nib, KeypadView& keypad, const KeypadGeometry& geometry, bool upper) {
    auto view = nib.make<View>();
    view->setFrame({0, 0, geometry.width, geometry.height});
    // Three rows of letters and the editing row share the full height, 74 points each on the small
    // keypad. There is no page strip on this side.
    const double rowHeight = geometry.height / 4;
    const double unit = geometry.width / 10;
    const std::string rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    // Left indents, in tenths of the width. Nine letters indented by 0.5 are centred, and seven
    // indented by 1.5 leave 1.5 units free at each end for shift and backspace.
    const double offsets[] = {0, 0.5, 1.5};
    for (int row = 0; row < 3; ++row) {
        for (std::size_t i = 0; i < rows[row].size(); ++i) {
            const char letter = rows[row][i];
            // The tag follows the alphabet, not the place on the keyboard: 'a' is 46, 'x' is 69
            // and 'z' is 71. Both cases carry the same tag, so a press does not tell them apart by
            // tag; the capital comes from the `caps` argument of keypadEntry.
            const int tag = 46 + (letter - 'a');
            const std::string face(1, upper ? static_cast<char>(letter - 'a' + 'A') : letter);
            view->addSubview(makeKey(nib, keypad, geometry,
                                     {(offsets[row] + static_cast<double>(i)) * unit, row * rowHeight, unit, rowHeight},
                                     face, tag, "keyPressed:", kPlainKey, geometry.keyFont()));
        }
    }
    // Fills the free 1.5 units left of the third row. Only the symbol differs between the two
    // views; the action is the same.
    auto shiftKey = makeKey(nib, keypad, geometry, {0, 2 * rowHeight, 1.5 * unit, rowHeight}, upper ? "⇪" : "⇧", 0,
                            "shift:", kEditingKey, geometry.keyFont());
    view->addSubview(shiftKey);
    view->addSubview(makeKey(nib, keypad, geometry, {8.5 * unit, 2 * rowHeight, 1.5 * unit, rowHeight}, "⌫", 0,
                             "backspace:", kEditingKey, geometry.keyFont()));
    // Each letter view has a "123" key of its own, so each is given its own outlet name; with one
    // shared name, the two keys would compete for a single outlet.
    addEditingRow(nib, keypad, geometry, *view, 3 * rowHeight, rowHeight, 10,
                  {{"123", "switchToNumbers:", 2, upper ? "abcSwitchUpper" : "abcSwitchLower"},
                   {"◀", "moveLeft:", 1},
                   {"▶", "moveRight:", 1},
                   {"space", "space:", 4},
                   {"Go", "pressedGo:", 2}});
    return view;
}

void buildKeypad(NibContext& nib, const KeypadGeometry& geometry) {
    // The class name here is the one registerKeypadNibsIfNeeded registers before either keypad
    // nib. Keep the two strings the same.
    auto keypad = nib.topLevel(nib.make<KeypadView>("KeypadView"));
    keypad->setFrame({0, 0, geometry.width, geometry.height});
    keypad->setBackgroundColor(kKeypadBackground);
    keypad->setClipsToBounds(true);

    // The numbers side: the page strip, the changing area, the fixed pad, the editing row.
    auto numbers = nib.make<View>();
    // As large as the keypad, and handed over as an outlet without being added to it here. The
    // letters page is treated in the same way, so neither side is in the keypad's view tree when
    // this builder ends.
    numbers->setFrame({0, 0, geometry.width, geometry.height});
    nib.outlet(*keypad, "numbersKeypadContainer", numbers);

    auto strip = nib.make<platform::ScrollView>();
    strip->setFrame({0, 0, geometry.width, geometry.stripHeight()});
    strip->setBackgroundColor(kStripBackground);
    strip->setShowsVerticalScrollIndicator(false);
    numbers->addSubview(strip);
    nib.outlet(*keypad, "availableKeyboardButtonScrollview", strip);

    struct PageButton {
        const char* outlet;
        const char* title;
        const char* action;
    };
    const PageButton pageButtons[] = {
        {"basicBtn", "Basic", "useBasicKeypad:"}, {"greekBtn", "αβγ", "useGreekKeypad:"},
        {"trigBtn", "Trig", "useTrigKeypad:"},    {"matrixBtn", "Matrix", "useMatrixKeypad:"},
        {"calcBtn", "Calc", "useCalcKeypad:"},    {"miscBtn", "Misc", "useMiscKeypad:"},
        {"funcBtn", "f(x)", "useFuncKeypad:"},
    };
    auto buttons = nib.make<View>();
    const double buttonWidth = geometry.pageButtonWidth();
    // The 7 has to match the number of entries in the table above, and the divisor in
    // pageButtonWidth. An eighth button would lie outside this view's frame.
    buttons->setFrame({0, 0, buttonWidth * 7, geometry.stripHeight()});
    double x = 0;
    for (const auto& entry : pageButtons) {
        auto button = nib.make<Button>();
        // One point is left free on each side, so adjacent buttons are two points apart.
        button->setFrame({x + 1, 1, buttonWidth - 2, geometry.stripHeight() - 2});
        button->setTitle(std::string(entry.title), ControlState::normal);
        button->setTitleColor(Color::white(0.33), ControlState::normal);
        button->setFont(geometry.keyFont());
        button->setBackgroundColor(Color::rgba(0.86, 0.87, 0.90));
        button->setCornerRadius(geometry.large ? 6 : 4);
        button->setIsAccessibilityElement(true);
        button->setAccessibilityLabel(entry.title);
        button->addTarget(keypad.get(), entry.action, ControlEvents::touchUpInside);
        buttons->addSubview(button);
        nib.outlet(*keypad, entry.outlet, button);
        x += buttonWidth;
    }
    // The matrix button shows a matrix on its image; its title stays dark on both looks.
    nib.outlet(*keypad, "availableKeyboardButtons", buttons);

    // The window onto the current page. It starts empty: the pages built below go to outlets and
    // are not added to it here.
    auto changing = nib.make<platform::ScrollView>();
    changing->setFrame({0, geometry.mainTop(), geometry.changingWidth(), geometry.mainHeight()});
    changing->setShowsHorizontalScrollIndicator(false);
    numbers->addSubview(changing);
    nib.outlet(*keypad, "changingKeypadContainer", changing);

    const std::pair<const char*, KeypadPage> pages[] = {
        {"basicKeypad", KeypadPage::basic}, {"greekKeypad", KeypadPage::greek},   {"trigKeypad", KeypadPage::trig},
        {"calcKeypad", KeypadPage::calc},   {"matrixKeypad", KeypadPage::matrix}, {"miscKeypad", KeypadPage::misc},
        {"functionsKeypad", KeypadPage::functions},
    };
    // All seven pages are built at load, each with its origin at 0,0, so any of them can take the
    // same place in the changing area.
    for (const auto& [outlet, page] : pages) nib.outlet(*keypad, outlet, makePage(nib, *keypad, geometry, page));

    auto fixed = nib.make<View>();
    fixed->setFrame({geometry.changingWidth(), geometry.mainTop(), geometry.fixedWidth(), geometry.mainHeight()});
    const double cellWidth = geometry.fixedWidth() / 6;
    int index = 0;
    for (const auto& key : keypadKeysOn(KeypadPage::fixed)) {
        // Keys fill the pad row by row, so their order in the table is their position. Index 8
        // gives column 2, row 1, which is x 64, y 38 on the small keypad. The span is not read
        // here, and a key after the 36th would fall below the pad.
        const int column = index % 6;
        const int row = index / 6;
        fixed->addSubview(makeKey(nib, *keypad, geometry,
                                  {column * cellWidth, row * geometry.cellHeight(), cellWidth, geometry.cellHeight()},
                                  std::string(key.face), key.tag, "keyPressed:",
                                  isPlainKey(key.tag) ? kPlainKey : kFunctionKey, geometry.keyFont()));
        ++index;
    }
    numbers->addSubview(fixed);
    nib.outlet(*keypad, "fixedKeypadContainer", fixed);

    // Placed by its bottom edge: the top is 296 - 38 = 258 on the small keypad, exactly where the
    // main area ends (30 + 228).
    addEditingRow(nib, *keypad, geometry, *numbers, geometry.height - geometry.editingRowHeight(),
                  geometry.editingRowHeight(), 6,
                  {{"abc", "switchToABC:", 1, "numbersSwitch"},
                   {"◀", "moveLeft:", 1},
                   {"▶", "moveRight:", 1},
                   {"space", "space:", 1},
                   {"⌫", "backspace:", 1},
                   {"Go", "pressedGo:", 1}});

    // The letters page, as large as the numbers side.
    auto lettersPage = nib.make<View>();
    lettersPage->setFrame({0, 0, geometry.width, geometry.height});
    auto lettersContainer = nib.make<View>();
    lettersContainer->setFrame({0, 0, geometry.width, geometry.height});
    // The container is the only part of the letters page joined here; the lower and upper views
    // below are passed on without a parent.
    lettersPage->addSubview(lettersContainer);
    nib.outlet(*keypad, "englishKeypadMainContainer", lettersPage);
    nib.outlet(*keypad, "englishKeypadContainer", lettersContainer);
    nib.outlet(*keypad, "englishKeypadLower", makeLetters(nib, *keypad, geometry, false));
    nib.outlet(*keypad, "englishKeypadUpper", makeLetters(nib, *keypad, geometry, true));
}

// The container's views: the toggle tab over the keypad's holder, and a side tab and an accessory
// slot that the hosts of this app leave unused.
void buildCompleteKeypad(NibContext& nib) {
    // Null when the nib is loaded for an owner of another type. The views are still built then,
    // and only the handover of the constraints at the end is skipped.
    auto* owner = dynamic_cast<CompleteKeypadViewController*>(nib.owner());
    const double width = CompleteKeypadViewController::kSmallKeyboardWidth;
    const double tab = 20;
    const double keypadHeight = CompleteKeypadViewController::kSmallKeyboardHeightNormal;

    auto root = nib.topLevel(nib.make<View>());
    // The small keypad's size plus the tab, 320 x 316, as a starting size; the flexible mask lets
    // the root follow the area it is placed in.
    root->setFrame({0, 0, width, tab + keypadHeight});
    root->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);

    auto injectionTarget = nib.make<View>();
    // Starts with no height, so the accessory slot takes up no room until its height constraint is
    // given another value.
    injectionTarget->setFrame({0, 0, width, 0});
    injectionTarget->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    root->addSubview(injectionTarget);

    auto toggle = nib.make<Button>();
    // Centred, from 120 to 200 on a width of 320. The flexible margins on both sides keep it
    // centred when the root gets wider.
    toggle->setFrame({width / 2 - 40, 0, 80, tab});
    toggle->setAutoresizingMask(AutoresizingMask::flexibleLeftMargin | AutoresizingMask::flexibleRightMargin);
    toggle->setTitle(std::string("⌨"), ControlState::normal);
    toggle->setTitleColor(kKeyTitle, ControlState::normal);
    toggle->setFont(Font("Symbola", 14));
    toggle->setBackgroundColor(kKeypadBackground);
    toggle->setCornerRadius(4);
    toggle->setIsAccessibilityElement(true);
    toggle->setAccessibilityLabel("KEYPAD_TOGGLE");
    root->addSubview(toggle);

    auto alternateToggle = nib.make<Button>();
    // No width and hidden, so the side tab takes no room beside the holder.
    alternateToggle->setFrame({0, tab, 0, keypadHeight});
    alternateToggle->setTitle(std::string("⌨"), ControlState::normal);
    alternateToggle->setTitleColor(kKeyTitle, ControlState::normal);
    alternateToggle->setBackgroundColor(kKeypadBackground);
    alternateToggle->setHidden(true);
    root->addSubview(alternateToggle);

    auto holder = nib.make<View>();
    holder->setFrame({0, tab, width, keypadHeight});
    holder->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    // Cuts off whatever part of a keypad reaches outside the holder.
    holder->setClipsToBounds(true);
    holder->setBackgroundColor(kKeypadBackground);
    root->addSubview(holder);

    using platform::LayoutAttribute;
    using platform::LayoutConstraint;
    using platform::LayoutRelation;
    auto height = LayoutConstraint::make(holder.get(), LayoutAttribute::height, LayoutRelation::equal, keypadHeight);
    height->setIdentifier("keypadHeightConstraint");
    auto toggleHeight = LayoutConstraint::make(toggle.get(), LayoutAttribute::height, LayoutRelation::equal, tab);
    toggleHeight->setIdentifier("keypadToggleHeight");
    auto alternateWidth =
        LayoutConstraint::make(alternateToggle.get(), LayoutAttribute::width, LayoutRelation::equal, tab);
    alternateWidth->setIdentifier("alternateKeypadToggleWidth");
    auto injectionHeight =
        LayoutConstraint::make(injectionTarget.get(), LayoutAttribute::height, LayoutRelation::equal, 0);
    injectionHeight->setIdentifier("injectionTargetHeightConstraint");
    // The side tab's width constraint is left out on purpose of the layout as built: it is handed
    // over inactive with a constant of 20, and activating it here would widen a tab that starts at
    // 0.
    LayoutConstraint::activate({height, toggleHeight, injectionHeight});

    // These outlets and actions name no target object, unlike the ones in buildKeypad: they belong
    // to the nib's owner, the controller.
    nib.outlet("view", root);
    nib.outlet("keypadViewContainer", holder);
    nib.outlet("keypadToggleButton", toggle);
    nib.outlet("alternateKeypadToggleButton", alternateToggle);
    nib.outlet("injectionTarget", injectionTarget);
    nib.action(*toggle, ControlEvents::touchUpInside, "toggleKeypadWithSender:");
    nib.action(*alternateToggle, ControlEvents::touchUpInside, "toggleKeypadWithSender:");
    // The order of the arguments matters: all four have the same type, so the compiler would
    // accept a swap, and the side tab's width comes before the toggle's height.
    if (owner) owner->setNibConstraints(height, alternateWidth, toggleHeight, injectionHeight);
}

}  // namespace

// Can be called again at no cost, since each name is checked before it is registered. The builders
// do not run here but when a nib is loaded, and the class comes first because buildKeypad creates
// its view by that name.
void registerKeypadNibsIfNeeded() {
    if (!platform::ClassRegistry::isRegistered("KeypadView")) platform::ClassRegistry::registerClass<KeypadView>("KeypadView");
    if (!platform::Nib::isRegistered(KeypadView::nibName)) {
        platform::Nib::registerNib(KeypadView::nibName, [](NibContext& nib) {
            // The same builder as for the large keypad; the size and the false for `large` are all
            // that differ.
            buildKeypad(nib, {CompleteKeypadViewController::kSmallKeyboardWidth,
                              CompleteKeypadViewController::kSmallKeyboardHeightNormal, false});
        });
    }
    if (!platform::Nib::isRegistered(KeypadView::largeNibName)) {
        platform::Nib::registerNib(KeypadView::largeNibName, [](NibContext& nib) {
            buildKeypad(nib, {CompleteKeypadViewController::kLargeKeyboardWidth,
                              CompleteKeypadViewController::kLargeKeyboardHeight, true});
        });
    }
    if (!platform::Nib::isRegistered(CompleteKeypadViewController::nibName)) {
        platform::Nib::registerNib(CompleteKeypadViewController::nibName, buildCompleteKeypad);
    }
}

}  // namespace norvalix
