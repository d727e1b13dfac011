/*
 * Checks the keypad from its key table up to the drawn faces. expectedTable builds the wanted text
 * and move-back count for each tag, and the tests compare it first with keypadEntry and then with
 * what the delegate receives when the nibs' own buttons are pressed. The fixture's recorders take
 * the two results of a key press: the call to the delegate, with encoded text, and the log entry
 * sent through the application's networking. Other tests cover page and letter switching, the
 * choice of nib, scaling, fonts, the fit of the faces and the encoding itself.
 */
#include "Classes/Keypad/KeypadKeys.hpp"
#include "Classes/Keypad/KeypadView.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/graphics/TextLayout.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Renderer.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include "support/FakeApplication.hpp"
#include "support/RecordingNetworking.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using norvalix::KeypadPage;
using norvalix::KeypadView;

// The list of keys with their LaTeX and move-back counts, as the keypad's description gives them
// (the digits, letters and Greek capitals follow by rule below).
struct ListedKey {
    // Ties a button in the nib to its entry. It has to be unique across the list and the ranges
    // that expectedTable adds by rule, because the table is a map keyed by it.
    int tag;
    const char* latex;
    // How many places the cursor goes back from the end of the inserted text to reach the first
    // slot to fill. For \frac{}{} it is 2; for \log_{}\left(\right) it is 3, which leads past the
    // bracket into the subscript. 0 leaves the cursor at the end.
    int back;
};
// Raw strings keep the LaTeX as it is, with single backslashes. For every pmatrix entry the count
// equals the number of cells: tag 205 has 2 rows of 3 and goes back 6, tag 314 has 6 rows of 6 and
// goes back 36. A few Greek letters, such as tag 97, are the character itself and not a command,
// so they reach the delegate as encoded UTF-8 bytes.
const ListedKey kListedKeys[] = {
    {11, R"k(+)k", 0},
    {12, R"k(-)k", 0},
    {13, R"k(\cdot)k", 0},
    {14, R"k(\frac{}{})k", 2},
    {15, R"k(=)k", 0},
    {16, R"k(\lt)k", 0},
    {17, R"k(\gt)k", 0},
    {18, R"k(\leq)k", 0},
    {19, R"k(\geq)k", 0},
    {20, R"k(,)k", 0},
    {21, R"k(^{2})k", 0},
    {22, R"k(^{3})k", 0},
    {23, R"k(^{})k", 1},
    {24, R"k(\sqrt{})k", 1},
    {25, R"k(\left(\right))k", 1},
    {26, R"k(\left|\right|)k", 1},
    {27, R"k(\ln\left(\right))k", 1},
    {28, R"k(\log_{}\left(\right))k", 3},
    {29, R"k(e^{})k", 1},
    {31, R"k(\sin\left(\right))k", 1},
    {32, R"k(\cos\left(\right))k", 1},
    {33, R"k(\tan\left(\right))k", 1},
    {34, R"k(^{\circ})k", 0},
    {35, R"k(\frac{d}{dx}\left(\right))k", 1},
    {36, R"k(\left(\right)')k", 2},
    {37, R"k(\int\:dx)k", 2},
    {38, R"k(\infty)k", 0},
    {39, R"k(\sec\left(\right))k", 1},
    {40, R"k(\csc\left(\right))k", 1},
    {41, R"k(\cot\left(\right))k", 1},
    {42, R"k(f(x))k", 0},
    {43, R"k(\lim_{x\to\infty}\left(\right))k", 3},
    {44, R"k(\sum_{n=0}^{\infty}\:)k", 0},
    {45, R"k(\int_{}^{}\:dx)k", 6},
    {89, R"k(\alpha)k", 0},
    {90, R"k(\beta)k", 0},
    {91, R"k(\gamma)k", 0},
    {92, R"k(\delta)k", 0},
    {93, R"k(\epsilon)k", 0},
    {94, R"k(\zeta)k", 0},
    {95, R"k(\eta)k", 0},
    {96, R"k(\theta)k", 0},
    {97, R"k(ι)k", 0},
    {98, R"k(\kappa)k", 0},
    {99, R"k(λ)k", 0},
    {100, R"k(\mu)k", 0},
    {101, R"k(\nu)k", 0},
    {102, R"k(\xi)k", 0},
    {103, R"k(ο)k", 0},
    {104, R"k(\pi)k", 0},
    {105, R"k(\rho)k", 0},
    {106, R"k(\sigma)k", 0},
    {107, R"k(\tau)k", 0},
    {108, R"k(\upsilon)k", 0},
    {109, R"k(\phi)k", 0},
    {110, R"k(\chi)k", 0},
    {111, R"k(\psi)k", 0},
    {112, R"k(\omega)k", 0},
    {137, R"k(\arcsin\left(\right))k", 1},
    {138, R"k(\arccos\left(\right))k", 1},
    {139, R"k(\arctan\left(\right))k", 1},
    {140, R"k(\arccot\left(\right))k", 1},
    {141, R"k(\arccsc\left(\right))k", 1},
    {142, R"k(\arcsec\left(\right))k", 1},
    {143, R"k(\sinh\left(\right))k", 1},
    {144, R"k(\cosh\left(\right))k", 1},
    {145, R"k(\tanh\left(\right))k", 1},
    {146, R"k(\coth\left(\right))k", 1},
    {147, R"k(\csch\left(\right))k", 1},
    {148, R"k(\sech\left(\right))k", 1},
    {149, R"k(\arcsinh\left(\right))k", 1},
    {150, R"k(\arccosh\left(\right))k", 1},
    {151, R"k(\arctanh\left(\right))k", 1},
    {152, R"k(\arccoth\left(\right))k", 1},
    {153, R"k(\arccsch\left(\right))k", 1},
    {154, R"k(\arcsech\left(\right))k", 1},
    {155, R"k(!)k", 0},
    {156, R"k(\lim_{x\to 0}\left(\right))k", 1},
    {157, R"k(\lim_{x\to 0+}\left(\right))k", 1},
    {158, R"k(\lim_{x \to 0}\frac{}{})k", 2},
    {159, R"k(\int\:\frac{}{}dx)k", 4},
    {160, R"k(\sum_{n=1}^{\infty}\:)k", 0},
    {161, R"k(()k", 0},
    {162, R"k())k", 0},
    {163, R"k([)k", 0},
    {164, R"k(])k", 0},
    {165, R"k(%)k", 0},
    {166, R"k(\div)k", 0},
    {167, R"k(/)k", 0},
    {168, R"k(\ast)k", 0},
    {169, R"k(\text{and})k", 0},
    {170, R"k(\text{or})k", 0},
    {171, R"k(\frac{d^2}{dx^2}\left(\right))k", 1},
    {172, R"k(\frac{d^3}{dx^3}\left(\right))k", 1},
    {173, R"k(\left(\right)'')k", 3},
    {174, R"k(\left(\right)''')k", 4},
    {175, R"k(\lim_{x\to }\left(\right))k", 3},
    {176, R"k(\sum_{n=1}^{\infty}\frac{}{})k", 2},
    {177, R"k(.)k", 0},
    {178, R"k(\nthroot)k", 2},
    {180, R"k(\lim_{x\to 0-}\left(\right))k", 1},
    {181, R"k((f\:\circ\:g))k", 0},
    {182, R"k(\int\int\:dxdy)k", 4},
    {183, R"k(\int\int\int\:dxdydz)k", 6},
    {184, R"k(\int_{}^{}\int_{}^{}\:dxdy)k", 13},
    {185, R"k(\int_{}^{}\int_{}^{}\int_{}^{}\:dxdydz)k", 20},
    {187, R"k(\frac{\partial }{\partial x}\left(\right))k", 1},
    {188, R"k(;)k", 0},
    {189, R"k(:)k", 0},
    {190, R"k(\left\{\right\})k", 1},
    {191, R"k(\times)k", 0},
    {201, R"k(\begin{pmatrix} & \end{pmatrix})k", 2},
    {202, R"k(\begin{pmatrix}&\\&\end{pmatrix})k", 4},
    {203, R"k(\begin{pmatrix} \\\end{pmatrix})k", 2},
    {204, R"k(\begin{pmatrix} &  & \end{pmatrix})k", 3},
    {205, R"k(\begin{pmatrix} &  &  \\ &  & \end{pmatrix})k", 6},
    {206, R"k(\begin{pmatrix} &  &  \\ &  &  \\ &  & \end{pmatrix})k", 9},
    {207, R"k(\begin{pmatrix} \\ \\\end{pmatrix})k", 3},
    {208, R"k(\begin{pmatrix} &  \\ &  \\ & \end{pmatrix})k", 6},
    {209, R"k(\begin{pmatrix} &  &  & \end{pmatrix})k", 4},
    {210, R"k(\begin{pmatrix} &  &  &  \\ &  &  & \end{pmatrix})k", 8},
    {211, R"k(\begin{pmatrix} &  &  &  \\ &  &  &  \\ &  &  & \end{pmatrix})k", 12},
    {212, R"k(\begin{pmatrix} &  &  &  \\ &  &  &  \\ &  &  &  \\ &  &  & \end{pmatrix})k", 16},
    {213, R"k(\begin{pmatrix} \\ \\ \\\end{pmatrix})k", 4},
    {214, R"k(\begin{pmatrix} &  \\ &  \\ &  \\ & \end{pmatrix})k", 8},
    {215, R"k(\begin{pmatrix} &  &  \\ &  &  \\ &  &  \\ &  & \end{pmatrix})k", 12},
    {216, R"k(')k", 0},
    {217, R"k(y')k", 0},
    {218, R"k(long\:division\:)k", 0},
    {219, R"k(long\:multiplication\:)k", 0},
    {220, R"k(long\:addition\:)k", 0},
    {221, R"k(long\:subtraction\:)k", 0},
    {300, R"k(\begin{pmatrix} &  &  &  & \end{pmatrix})k", 5},
    {301, R"k(\begin{pmatrix} &  &  &  & \\ &  &  &  &  \end{pmatrix})k", 10},
    {302, R"k(\begin{pmatrix} &  &  &  & \\ &  &  &  &  \\ &  &  &  &  \end{pmatrix})k", 15},
    {303, R"k(\begin{pmatrix} &  &  &  & \\ &  &  &  &  \\ &  &  &  &  \\ &  &  &  &  \end{pmatrix})k", 20},
    {304, R"k(\begin{pmatrix} &  &  &  & \\ &  &  &  &  \\ &  &  &  &  \\ &  &  &  &  \\ &  &  &  &   \end{pmatrix})k", 25},
    {305, R"k(\begin{pmatrix} \\ \\ \\ \\ \end{pmatrix})k", 5},
    {306, R"k(\begin{pmatrix} & \\ & \\ & \\ & \\ & \end{pmatrix})k", 10},
    {307, R"k(\begin{pmatrix} & & \\ & & \\ & & \\ & & \\ & & \end{pmatrix})k", 15},
    {308, R"k(\begin{pmatrix} & & & \\ & & & \\ & & & \\ & & & \\ & & & \end{pmatrix})k", 20},
    {309, R"k(\begin{pmatrix} &  &  &  &  & \end{pmatrix})k", 6},
    {310, R"k(\begin{pmatrix} &  &  &  &  & \\ &  &  &  &  &  \end{pmatrix})k", 12},
    {311, R"k(\begin{pmatrix} &  &  &  &  & \\ &  &  &  &  &  \\ &  &  &  &  &  \end{pmatrix})k", 18},
    {312, R"k(\begin{pmatrix} &  &  &  &  & \\ &  &  &  &  &  \\ &  &  &  &  &  \\ &  &  &  &  &  \end{pmatrix})k", 24},
    {313, R"k(\begin{pmatrix} &  &  &  &  & \\ &  &  &  &  &  \\ &  &  &  &  &  \\ &  &  &  &  &  \\ &  &  &  &  &   \end{pmatrix})k", 30},
    {314, R"k(\begin{pmatrix} &  &  &  &  & \\  &  &  &  &  & \\ &  &  &  &  &  \\ &  &  &  &  &  \\ &  &  &  &  &  \\ &  &  &  &  &  \end{pmatrix})k", 36},
    {315, R"k(\begin{pmatrix} \\ \\ \\ \\ \\ \end{pmatrix})k", 6},
    {316, R"k(\begin{pmatrix} & \\ & \\ & \\ & \\ & \\ & \end{pmatrix})k", 12},
    {317, R"k(\begin{pmatrix} & & \\ & & \\ & & \\ & & \\ & & \\ & & \end{pmatrix})k", 18},
    {318, R"k(\begin{pmatrix} & & & \\ & & & \\ & & & \\ & & & \\ & & & \\ & & & \end{pmatrix})k", 24},
    {319, R"k(\begin{pmatrix} & & & & \\ & & & & \\ & & & & \\ & & & & \\ & & & & \\ & & & & \end{pmatrix})k", 30},
    {320, R"k(\begin{pmatrix} &  &  &  &  &  & \end{pmatrix})k", 7},
    {321, R"k(\begin{pmatrix}\\ \\ \\ \\ \\ \\ \end{pmatrix})k", 7},
    {322, R"k(\begin{pmatrix} &  &  &  &  &  &  & \end{pmatrix})k", 8},
    {323, R"k(\begin{pmatrix}\\ \\  \\ \\ \\ \\ \\ \end{pmatrix})k", 8},
    {324, R"k(\begin{pmatrix} &  &  &  &  &  &  &  & \end{pmatrix})k", 9},
    {325, R"k(\begin{pmatrix}\\ \\ \\  \\ \\ \\ \\ \\ \end{pmatrix})k", 9},
    {350, R"k(\tr\:)k", 0},
    {351, R"k(transpose\:)k", 0},
    {352, R"k(inverse\:)k", 0},
    {353, R"k(\det\:)k", 0},
    {354, R"k(cofactors\:)k", 0},
    {355, R"k(characteristic\:polynomial\:)k", 0},
    {356, R"k(diagonalize\:)k", 0},
    {357, R"k(rank\:)k", 0},
    {358, R"k(minors\:)k", 0},
    {359, R"k(gauss\:jordan\:)k", 0},
    {360, R"k(row\:echelon\:)k", 0},
    {361, R"k(eigenvalues\:)k", 0},
    {362, R"k(eigenvectors\:)k", 0},
    {363, R"k(\adj\:)k", 0},
    {364, R"k(angle\:)k", 0},
    {365, R"k(projection\:)k", 0},
    {366, R"k(scalar\:projection\:)k", 0},
    {367, R"k(unit\:)k", 0},
    {400, R"k(laplace\:)k", 0},
    {401, R"k(inverse\:laplace\:)k", 0},
    {402, R"k(taylor\:)k", 0},
    {403, R"k(maclaurin\:)k", 0},
    {404, R"k(implicit\:derivative\:\frac{dy}{dx},\:)k", 0},
    {450, R"k(simplify\:)k", 0},
    {451, R"k(factor\:)k", 0},
    {452, R"k(expand\:)k", 0},
    {453, R"k(lcm\:)k", 0},
    {454, R"k(gcf\:)k", 0},
    {455, R"k(mean\:)k", 0},
    {456, R"k(median\:)k", 0},
    {457, R"k(mode\:)k", 0},
    {458, R"k(partial\:fractions\:)k", 0},
    {459, R"k(rationalize\:)k", 0},
    {460, R"k(line\:\left(,\right)\:\left(,\right))k", 6},
    {461, R"k(parallel\:)k", 0},
    {462, R"k(slope\:)k", 0},
    {463, R"k(perpendicular\:)k", 0},
    {464, R"k(normal\:)k", 0},
    {465, R"k(distance\:\left(,\right)\:\left(,\right))k", 6},
    {466, R"k(midpoint\:\left(,\right)\:\left(,\right)\:)k", 6},
    {467, R"k(tangent\:)k", 0},
    {468, R"k(area\:)k", 0},
    {469, R"k(volume\:)k", 0},
    {470, R"k(radius\:)k", 0},
    {471, R"k(center\:)k", 0},
    {472, R"k(circumference\:)k", 0},
    {473, R"k(axis\:)k", 0},
    {474, R"k(foci\:)k", 0},
    {475, R"k(vertices\:)k", 0},
    {476, R"k(eccentricity\:)k", 0},
    {477, R"k(directrix\:)k", 0},
    {480, R"k(\mod)k", 0},
    {481, R"k(nCr)k", 0},
    {482, R"k(nPr)k", 0},
    {501, R"k(domain\:)k", 0},
    {502, R"k(range\:)k", 0},
    {503, R"k(vertex\:)k", 0},
    {504, R"k(inverse\:f\left(x\right)=)k", 0},
    {505, R"k(parity\:)k", 0},
    {506, R"k(intercepts\:)k", 0},
    {507, R"k(symmetry\:)k", 0},
    {508, R"k(asymptotes\:)k", 0},
    {509, R"k(critical\:points\:)k", 0},
    {510, R"k(inflection\:points\:)k", 0},
    {511, R"k(monotone\:intervals\:)k", 0},
    {512, R"k(extreme\:points\:)k", 0},
    {513, R"k(shift\:)k", 0},
    {514, R"k(global\:extreme\:points\:)k", 0},
    {515, R"k(periodicity\:)k", 0},
    {516, R"k(amplitude\:)k", 0},
};

// Tag -> (LaTeX, count) for every tag from 0 to 600; a tag missing here inserts "" with 0.
std::map<int, std::pair<std::string, int>> expectedTable() {
    std::map<int, std::pair<std::string, int>> table;
    // Tags are one ahead of their digit: tag 1 inserts "0" and tag 10 inserts "9". Tag 0 therefore
    // has no entry.
    for (int tag = 1; tag <= 10; ++tag) table[tag] = {std::to_string(tag - 1), 0};
    // Tags 46 to 71 are the small letters in order, so tag 69 is 'a' + 23, which is "x". Capitals
    // have no tags of their own; they come from the caps flag of keypadEntry.
    for (int k = 0; k < 26; ++k) table[46 + k] = {std::string(1, static_cast<char>('a' + k)), 0};
    // The Greek capitals U+0391 to U+03A9 without U+03A2; Tau's place holds the Latin "T".
    const char* capitals[] = {"Α", "Β", "Γ", "Δ", "Ε", "Ζ", "Η", "Θ", "Ι", "Κ", "Λ", "Μ",
                              "Ν", "Ξ", "Ο", "Π", "Ρ", "Σ", "T", "Υ", "Φ", "Χ", "Ψ", "Ω"};
    // Tags 113 to 136 in the order of the array. The Latin "T" at index 18 therefore belongs to
    // tag 131.
    for (int k = 0; k < 24; ++k) table[113 + k] = {capitals[k], 0};
    // The list goes in last, so a tag that it shared with one of the ranges would replace the
    // entry made by rule. The size check in the first test shows up such a clash.
    for (const auto& key : kListedKeys) table[key.tag] = {key.latex, key.back};
    return table;
}

// One recorded call. The defaults let an operation without arguments be written as {"backspace"},
// and the defaulted comparison covers all four members, so a wrong count or pad flag fails a test
// just as a wrong text does.
struct Call {
    std::string what;
    std::string text;
    std::int32_t moveback = 0;
    bool fromPad = false;
    bool operator==(const Call&) const = default;
};

// Keeps the calls in the order in which they arrive and answers nothing back, so a test can
// compare the whole sequence. Tests clear the list before the step that they check.
class RecordingKeypadDelegate final : public norvalix::KeypadViewDelegate {
public:
    void keypadWillOpen() override { calls.push_back({"willOpen"}); }
    void keypadPressed(const std::string& text, std::int32_t moveback, bool fromPad) override {
        calls.push_back({"pressed", text, moveback, fromPad});
    }
    void backspace() override { calls.push_back({"backspace"}); }
    void moveLeft() override { calls.push_back({"moveLeft"}); }
    void moveRight() override { calls.push_back({"moveRight"}); }
    void addPrime() override { calls.push_back({"addPrime"}); }
    void keypadPressedGo() override { calls.push_back({"go"}); }
    std::vector<Call> calls;
};

// The names serve as keys for keypadPage and keypadPageButton, and they are also what the keypad
// logs when a page is chosen. Changing one here has to go along with the keypad's own naming.
const char* kPages[] = {"Basic", "Greek", "Trig", "Matrix", "Calc", "Misc", "FunctionsMisc"};

std::vector<platform::Button*> buttonsUnder(platform::View& root) {
    return platform::uitest::findViews<platform::Button>(root);
}

// The keys (buttons that send keyPressed:) under a view.
std::vector<platform::Button*> keysUnder(platform::View& root, const KeypadView& keypad) {
    // Page switches, Go and the editing keys are left out because their single action has another
    // name. The order found is kept, since the caller compares the keys one by one with the page's
    // list from the key table.
    std::vector<platform::Button*> keys;
    for (auto* button : buttonsUnder(root)) {
        const auto actions = button->actionsForTarget(&keypad, platform::ControlEvents::touchUpInside);
        if (actions.size() == 1 && actions[0] == "keyPressed:") keys.push_back(button);
    }
    return keys;
}

// A keypad of either size with a recording delegate and service client; the app bundle as the
// main bundle, so that the page buttons' images are found.
class KeypadViewTest : public ::testing::Test {
protected:
    // The bundle path is global to the process, so the destructor takes it back for the tests that
    // follow.
    KeypadViewTest() { platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources"); }
    ~KeypadViewTest() override { platform::Bundle::setMainBundlePathForTesting(std::nullopt); }

    // The keypad receives pointers to the fixture's recorders, not copies, so its calls and log
    // entries can be read from the fixture afterwards. The delegate is set once the keypad is
    // built, so the recording starts with the finished keypad.
    std::shared_ptr<KeypadView> make(platform::Rect frame, bool isVerify = false) {
        auto keypad = KeypadView::make(frame, isVerify);
        keypad->setApplication(&app);
        keypad->setDelegate(&delegate);
        app.setNetworking(&networking);
        return keypad;
    }
    // The two heights lie on either side of the limit of 400 at which the large nib is taken: 296
    // loads "KeypadView" and 560 loads "KeypadView-Large".
    std::shared_ptr<KeypadView> small(bool isVerify = false) { return make({0, 0, 320, 296}, isVerify); }
    std::shared_ptr<KeypadView> large() { return make({0, 0, 768, 560}); }

    std::vector<std::string> keyLogs() const {
        std::vector<std::string> texts;
        for (const auto& log : networking.logs)
            if (log.info1 == "Key") texts.push_back(log.info2.value_or("<none>"));
        return texts;
    }

    platform::uitest::UITestEnvironment ui;
    testsupport::FakeApplication app;
    testsupport::RecordingNetworking networking;
    RecordingKeypadDelegate delegate;
};

TEST_F(KeypadViewTest, EveryTagInsertsTheListedTextAndCount) {
    const auto expected = expectedTable();
    // A tag listed twice, or listed inside one of the ranges made by rule, would merge in the map
    // and make it smaller than this sum. That guards the table itself before it is used to judge
    // the code.
    ASSERT_EQ(expected.size(), 10u + 26u + 24u + std::size(kListedKeys));
    // Runs over the gaps as well, such as 30, 72 to 88 and 179, where the entry has to be empty
    // with count 0.
    for (int tag = 0; tag <= 600; ++tag) {
        SCOPED_TRACE(tag);
        const auto entry = norvalix::keypadEntry(tag, false);
        const auto found = expected.find(tag);
        if (found == expected.end()) {
            EXPECT_EQ(entry.latex, "");
            EXPECT_EQ(entry.moveBack, 0);
        } else {
            EXPECT_EQ(entry.latex, found->second.first);
            EXPECT_EQ(entry.moveBack, found->second.second);
        }
    }
    // Capitals only change the letters.
    EXPECT_EQ(norvalix::keypadEntry(46, true).latex, "A");
    // 71 is the last letter tag, so this and 46 above cover both ends of the range. The next two
    // lines show that the flag leaves a Greek command and a Greek capital as they are.
    EXPECT_EQ(norvalix::keypadEntry(71, true).latex, "Z");
    EXPECT_EQ(norvalix::keypadEntry(89, true).latex, "\\alpha");
    EXPECT_EQ(norvalix::keypadEntry(113, true).latex, "Α");
}

// Every key of every page of both nibs, pressed as a person would: the delegate gets the listed
// text encoded, with its count; the key's face is the table's.
TEST_F(KeypadViewTest, EveryKeyOnEveryPageOfBothNibsHandsItsEntryToTheDelegate) {
    const auto expected = expectedTable();
    for (const bool isLarge : {false, true}) {
        SCOPED_TRACE(isLarge ? "large" : "small");
        auto keypad = isLarge ? large() : small();
        // Gathers the tags pressed on one keypad and starts empty for each size, so either nib has
        // to offer every entry without help from the other.
        std::set<int> pressed;
        // Presses each key under one area and compares it with the table. An ASSERT in here
        // returns from the lambda and not from the test, so after a failure the remaining pages
        // are still tried.
        auto pressAll = [&](platform::View& area, std::vector<norvalix::KeypadKey> keys, bool caps) {
            const auto buttons = keysUnder(area, *keypad);
            ASSERT_EQ(buttons.size(), keys.size());
            for (std::size_t i = 0; i < buttons.size(); ++i) {
                auto* button = buttons[i];
                SCOPED_TRACE(button->tag());
                // Compares by position as well as by tag, so the nib has to hold its buttons in
                // the same order as the key table lists them.
                EXPECT_EQ(button->tag(), keys[i].tag);
                std::string face(keys[i].face);
                // Shifts one small ASCII letter to its capital: 'x' is 120, and 120 - 97 + 65 = 88
                // is 'X'. It replaces the whole face, so caps may only be passed for the letters
                // page, where each face is a single letter.
                if (caps) face = std::string(1, static_cast<char>(face[0] - 'a' + 'A'));
                EXPECT_EQ(button->currentTitle(), face);
                delegate.calls.clear();
                ASSERT_TRUE(button->simulateTouchUpInside());
                auto found = expected.find(button->tag());
                ASSERT_NE(found, expected.end());
                std::string latex = found->second.first;
                if (caps) latex = std::string(1, static_cast<char>(latex[0] - 'a' + 'A'));
                ASSERT_EQ(delegate.calls.size(), 1u);
                // The expected text goes through the keypad's own encodeString, so this line
                // checks the choice of entry and not the encoding. The encoding has its own test
                // with literal results at the end.
                EXPECT_EQ(delegate.calls[0], (Call{"pressed", KeypadView::encodeString(latex), found->second.second, true}));
                pressed.insert(button->tag());
            }
        };
        pressAll(*keypad->fixedKeypadContainer(), norvalix::keypadKeysOn(KeypadPage::fixed), false);
        const std::pair<const char*, KeypadPage> pages[] = {
            {"Basic", KeypadPage::basic}, {"Greek", KeypadPage::greek}, {"Trig", KeypadPage::trig},
            {"Matrix", KeypadPage::matrix}, {"Calc", KeypadPage::calc}, {"Misc", KeypadPage::misc},
            {"FunctionsMisc", KeypadPage::functions}};
        for (const auto& [name, page] : pages) {
            SCOPED_TRACE(name);
            // The page has to be chosen before its keys are pressed, and tapping its button takes
            // the same way as a person would.
            ASSERT_TRUE(platform::uitest::tap(*keypad->keypadPageButton(name)));
            pressAll(*keypad->keypadPage(name), norvalix::keypadKeysOn(page), false);
        }
        // From here on the letters replace the numbers side. The lower page is pressed first, and
        // the shift that follows brings up the upper page with the same tags and capital texts.
        ASSERT_TRUE(platform::uitest::tap(*keypad->numbersSwitch()));
        pressAll(*keypad->englishKeypadLower(), norvalix::keypadKeysOn(KeypadPage::letters), false);
        keypad->shift(nullptr);
        pressAll(*keypad->englishKeypadUpper(), norvalix::keypadKeysOn(KeypadPage::letters), true);
        // Every tag with an entry has a key somewhere.
        for (const auto& [tag, entry] : expected) EXPECT_TRUE(pressed.contains(tag)) << tag;
    }
}

TEST_F(KeypadViewTest, KeysFromTheDescriptionsEdgeCases) {
    struct Case {
        const char* name;
        // Brings the keypad to the state that the case needs. An empty function means the fresh
        // keypad on its Basic page, and the loop tests for that before calling it.
        std::function<void(KeypadView&)> before;
        int tag;
        Call call;
        std::string log;
        bool isVerify = false;
    };
    // The log text is a place, an underscore and the LaTeX. On the numbers side a tag of the fixed
    // pad gives "Fixed" whichever page is up, and another tag gives the page's name. While the
    // letters are up it is "English", even for x, which is on the fixed pad too. A keypad made to
    // verify puts "verify" in front. A tag without an entry still calls the delegate, with an
    // empty text and 0.
    const Case cases[] = {
        // 14 is a key of the fixed pad (tags 1 to 25), so its log names the fixed pad.
        {"fraction", {}, 14, {"pressed", "%5Cfrac%7B%7D%7B%7D", 2, true}, "Fixed_\\\\frac{}{}"},
        {"absolute value on Basic", {}, 26, {"pressed", "%5Cleft%7C%5Cright%7C", 1, true},
         "Basic_\\\\left|\\\\right|"},
        {"plus on Trig", [](KeypadView& k) { k.useTrigKeypad(nullptr); }, 11, {"pressed", "+", 0, true}, "Fixed_+"},
        {"plus to verify", {}, 11, {"pressed", "+", 0, true}, "verifyFixed_+", true},
        {"a on the letters", [](KeypadView& k) { k.switchToABC(nullptr); }, 46, {"pressed", "a", 0, true}, "English_a"},
        {"A after shift",
         [](KeypadView& k) {
             // Shift follows the switch to the letters, as it swaps the small letters for the
             // capitals on that page.
             k.switchToABC(nullptr);
             k.shift(nullptr);
         },
         46, {"pressed", "A", 0, true}, "English_A"},
        {"a after numbers and back",
         [](KeypadView& k) {
             k.switchToABC(nullptr);
             k.shift(nullptr);
             // Going back to the numbers drops the capitals, so the second visit to the letters
             // starts with small ones and tag 46 gives "a" again.
             k.switchToNumbers(nullptr);
             k.switchToABC(nullptr);
         },
         46, {"pressed", "a", 0, true}, "English_a"},
        {"x on the fixed pad", {}, 69, {"pressed", "x", 0, true}, "Fixed_x"},
        {"x on the letters", [](KeypadView& k) { k.switchToABC(nullptr); }, 69, {"pressed", "x", 0, true}, "English_x"},
        {"percent", {}, 165, {"pressed", "%25", 0, true}, "Basic_%"},
        {"prime on Misc", [](KeypadView& k) { k.useMiscKeypad(nullptr); }, 216, {"pressed", "%27", 0, true}, "Misc_'"},
        {"iota on Greek", [](KeypadView& k) { k.useGreekKeypad(nullptr); }, 97, {"pressed", "%CE%B9", 0, true}, "Greek_ι"},
        {"no entry 30", {}, 30, {"pressed", "", 0, true}, "Basic_"},
        {"no entry 0", {}, 0, {"pressed", "", 0, true}, "Basic_"},
        {"no entry 600", {}, 600, {"pressed", "", 0, true}, "Basic_"},
        {"matrix row break", [](KeypadView& k) { k.useMatrixKeypad(nullptr); }, 203,
         {"pressed", "%5Cbegin%7Bpmatrix%7D%20%5C%5C%5Cend%7Bpmatrix%7D", 2, true},
         "Matrix_\\\\begin{pmatrix} \\\\\\\\\\\\end{pmatrix}"},
        {"function on FunctionsMisc", [](KeypadView& k) { k.useFuncKeypad(nullptr); }, 504,
         {"pressed", "inverse%5C:f%5Cleft(x%5Cright)=", 0, true}, "FunctionsMisc_inverse\\\\:f\\\\left(x\\\\right)="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new keypad for each case, so neither a page nor capitals carry over from the case
        // before.
        auto keypad = small(c.isVerify);
        if (c.before) c.before(*keypad);
        delegate.calls.clear();
        // Cleared after the preparation, because switching pages or letters writes log entries of
        // its own and exactly one is expected below.
        networking.logs.clear();
        // A bare button with nothing but a tag shows that keyPressed: works from the tag alone. It
        // also allows tags such as 0, 30 and 600, which have no entry and so no key to press.
        platform::Button key;
        key.setTag(c.tag);
        keypad->keyPressed(&key);
        EXPECT_TRUE(key.isHighlighted());
        ASSERT_EQ(delegate.calls.size(), 1u);
        EXPECT_EQ(delegate.calls[0], c.call);
        ASSERT_EQ(networking.logs.size(), 1u);
        const auto& log = networking.logs[0];
        EXPECT_EQ(log.type, norvalix::LogActivityType::pad);
        EXPECT_EQ(log.info1, "Key");
        EXPECT_EQ(log.info2, c.log);
        EXPECT_EQ(log.initialQuery, "");
        EXPECT_EQ(log.responseTimeMs, 0);
        EXPECT_FALSE(log.offline);
        EXPECT_FALSE(log.cached);
    }
}

TEST_F(KeypadViewTest, EditingKeysLogWithoutATagAndCallTheirDelegateOperations) {
    auto keypad = small();
    // A page other than the starting one, so that the names in the log prove that they follow the
    // current page.
    keypad->useTrigKeypad(nullptr);
    networking.logs.clear();
    // Through the nib's own buttons, by action.
    std::map<std::string, platform::Button*> byAction;
    for (auto* button : buttonsUnder(*keypad->numbersKeypadContainer())) {
        const auto actions = button->actionsForTarget(keypad.get(), platform::ControlEvents::touchUpInside);
        // Several buttons may share an action, and the last one found stays. That happens to the
        // many keyPressed: keys, which this test does not look up.
        if (actions.size() == 1) byAction[actions[0]] = button;
    }
    // Looking up a missing name with [] would insert a null pointer, which the taps below would
    // then dereference. The check therefore comes before the first lookup.
    for (const char* action : {"backspace:", "moveLeft:", "moveRight:", "space:", "pressedGo:"})
        ASSERT_TRUE(byAction.contains(action)) << action;
    EXPECT_EQ(byAction["pressedGo:"]->accessibilityLabel(), "GO_BUTTON");
    for (const char* action : {"backspace:", "moveLeft:", "moveRight:", "space:", "pressedGo:"})
        ASSERT_TRUE(platform::uitest::tap(*byAction[action]));
    // Space is no operation of its own for the delegate: it arrives as a key press with the LaTeX
    // space \: encoded as "%5C:" and a count of 0.
    const std::vector<Call> calls = {{"backspace"}, {"moveLeft"}, {"moveRight"}, {"pressed", "%5C:", 0, true}, {"go"}};
    EXPECT_EQ(delegate.calls, calls);
    // Five taps but four key entries, since Go writes none of this kind. Left and right are logged
    // as "Back" and "Forward".
    EXPECT_EQ(keyLogs(), (std::vector<std::string>{"Trig_Backspace", "Trig_Back", "Trig_Forward", "Trig_Space"}));

    // Space from the Basic page, and without a delegate nothing is called but the key is logged.
    keypad->useBasicKeypad(nullptr);
    keypad->setDelegate(nullptr);
    delegate.calls.clear();
    networking.logs.clear();
    keypad->space(nullptr);
    keypad->pressedGo(nullptr);
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_EQ(keyLogs(), std::vector<std::string>{"Basic_Space"});
}

TEST_F(KeypadViewTest, PageSwitchingShowsOnePageAndLogsItsName) {
    for (const bool isLarge : {false, true}) {
        SCOPED_TRACE(isLarge ? "large" : "small");
        networking.logs.clear();
        auto keypad = isLarge ? large() : small();
        // Basic is up from the start and nothing has been logged for it, so an entry stands for a
        // choice made later and not for the set-up.
        EXPECT_EQ(keypad->currentKeyboard(), "Basic");
        EXPECT_FALSE(keypad->isEnglish());
        EXPECT_FALSE(keypad->isCaps());
        EXPECT_TRUE(networking.logs.empty()) << "set-up sends no event";
        ASSERT_EQ(keypad->changingKeypadContainer()->subviews().size(), 1u);
        EXPECT_EQ(keypad->changingKeypadContainer()->subviews()[0].get(), keypad->keypadPage("Basic"));

        // Checked on its own first, so that a bundle path that finds no images fails here with a
        // clear message and not at each button below.
        const auto plain = platform::Image::named("KeypadKeypadTypesBtn.png", platform::Bundle::main());
        ASSERT_TRUE(plain) << "the page buttons' images are in the bundle";
        for (const char* name : kPages) {
            SCOPED_TRACE(name);
            networking.logs.clear();
            // The first round taps Basic while Basic is already up, and that too has to give one
            // entry.
            ASSERT_TRUE(platform::uitest::tap(*keypad->keypadPageButton(name)));
            ASSERT_EQ(networking.logs.size(), 1u);
            EXPECT_EQ(networking.logs[0].type, norvalix::LogActivityType::pad);
            EXPECT_EQ(networking.logs[0].info1, "KeyboardType");
            EXPECT_EQ(networking.logs[0].info2, name);
            EXPECT_EQ(keypad->currentKeyboard(), name);
            auto* changing = keypad->changingKeypadContainer();
            // Pages are swapped and not hidden: exactly one is in the scroll view at a time, while
            // the keypad can still hand out the others by name.
            ASSERT_EQ(changing->subviews().size(), 1u);
            EXPECT_EQ(changing->subviews()[0].get(), keypad->keypadPage(name));
            // Pages can differ in size, so the scrollable area has to follow the new page. The
            // offset goes back to the origin, or a page could open scrolled to where the last one
            // was left.
            EXPECT_EQ(changing->contentSize(), keypad->keypadPage(name)->frame().size);
            EXPECT_EQ(changing->contentOffset(), (platform::Point{0, 0}));
            for (const char* other : kPages) {
                auto* button = keypad->keypadPageButton(other);
                ASSERT_NE(button->backgroundImageForState(platform::ControlState::normal), nullptr) << other;
                const bool chosen = std::string(other) == name;
                // The title colour marks the chosen page, full white against 0.33 for the others.
                // The Matrix button is exempt from the colour check but still needs its background
                // image.
                if (std::string(other) != "Matrix") {
                    EXPECT_EQ(button->titleColorForState(platform::ControlState::normal),
                              chosen ? platform::Color::white(1.0) : platform::Color::white(0.33))
                        << other;
                }
            }
        }
    }
}

TEST_F(KeypadViewTest, LettersAndNumbersSwitchAndShiftToggleCapitals) {
    auto keypad = small();
    ASSERT_TRUE(platform::uitest::tap(*keypad->numbersSwitch()));
    EXPECT_TRUE(keypad->isEnglish());
    // The side that is not in use is taken out of the view tree. The keypad still returns it, so
    // it is kept for the way back.
    EXPECT_EQ(keypad->numbersKeypadContainer()->superview(), nullptr);
    EXPECT_EQ(keypad->englishKeypadMainContainer()->superview(), keypad.get());
    EXPECT_EQ(keypad->englishKeypadLower()->superview(), keypad->englishKeypadContainer());
    EXPECT_EQ(keypad->currentKeyboard(), "Basic") << "the letters page leaves the page name alone";

    keypad->shift(nullptr);
    EXPECT_TRUE(keypad->isCaps());
    // Shift exchanges the two letter pages inside their container, so just one of them is in the
    // tree.
    EXPECT_EQ(keypad->englishKeypadUpper()->superview(), keypad->englishKeypadContainer());
    EXPECT_EQ(keypad->englishKeypadLower()->superview(), nullptr);

    // The capitals page has its own button back to the numbers, and it is tapped here because the
    // small letters' one is out of the tree.
    ASSERT_TRUE(platform::uitest::tap(*keypad->abcSwitchUpper()));
    EXPECT_FALSE(keypad->isEnglish());
    EXPECT_FALSE(keypad->isCaps());
    EXPECT_EQ(keypad->englishKeypadMainContainer()->superview(), nullptr);
    EXPECT_EQ(keypad->numbersKeypadContainer()->superview(), keypad.get());
    // The small letters are put back while the letters are out of sight, so the next switch to
    // them has nothing left to undo.
    EXPECT_EQ(keypad->englishKeypadLower()->superview(), keypad->englishKeypadContainer());

    std::vector<std::string> types;
    for (const auto& log : networking.logs) types.push_back(log.info1 + " " + log.info2.value_or(""));
    // Shift adds no entry: the two switches are logged and the change to capitals between them is
    // not.
    EXPECT_EQ(types, (std::vector<std::string>{"KeyboardType English", "KeyboardType Numbers"}));
}

TEST_F(KeypadViewTest, TheNibFollowsTheRequestedHeight) {
    struct Case {
        platform::Rect frame;
        const char* nib;
        bool large;
    };
    // The limit is 400 and belongs to the large nib: 400.0 loads it and 399.99 does not. The width
    // has no say, as 320 by 400 is large while 320 by 296 is small.
    const Case cases[] = {
        {{0, 0, 320, 296}, "KeypadView", false},
        {{0, 0, 320, 250}, "KeypadView", false},
        {{0, 0, 768, 560}, "KeypadView-Large", true},
        {{0, 0, 320, 400.0}, "KeypadView-Large", true},
        {{0, 0, 320, 399.99}, "KeypadView", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.size.height);
        auto keypad = make(c.frame, true);
        EXPECT_EQ(keypad->loadedNibName(), c.nib);
        // The keypad keeps the frame that it was asked for, even where the height, such as 250, is
        // not one that the nib alone would give.
        EXPECT_EQ(keypad->frame(), c.frame);
        EXPECT_EQ(keypad->isLargeKeyboard(), c.large);
        EXPECT_TRUE(keypad->isVerify());
        std::set<int> fixed;
        for (int tag = 1; tag <= 25; ++tag) fixed.insert(tag);
        // Together with 1 to 25 these make 36 tags, the same for both nibs. keyPressed: logs them
        // as "Fixed" on the numbers side, so a key moved between the fixed pad and a page needs a
        // change here.
        fixed.insert({27, 28, 29, 69, 161, 162, 166, 167, 177, 178, 191});
        EXPECT_EQ(keypad->fixedKeys(), fixed);
    }
    EXPECT_TRUE(ui.faults().empty());
}

TEST_F(KeypadViewTest, ScalingKeepsTheTopLeftCornerAndScalesTheNumbersSide) {
    for (const bool isLarge : {false, true}) {
        auto keypad = isLarge ? large() : small();
        auto host = std::make_shared<platform::View>(platform::Rect{0, 0, 1600, 1200});
        host->addSubview(keypad);
        // Taken before any scaling, as the base that each ratio below is applied to.
        const auto numbers = keypad->numbersKeypadContainer()->frame().size;
        // The ratios run one after another on the same keypad and must not build up: after 2.0,
        // the ratio 1.171875 has to give 1.171875 times the base and not 2.34375 times.
        for (const double ratio : {2.0, 1.171875, 0.5}) {
            SCOPED_TRACE(ratio);
            keypad->scaleKeypadViewWithRatio(ratio);
            const auto frame = keypad->frame();
            EXPECT_DOUBLE_EQ(frame.origin.x, 0);
            EXPECT_DOUBLE_EQ(frame.origin.y, 0);
            EXPECT_DOUBLE_EQ(frame.size.width, numbers.width * ratio);
            EXPECT_DOUBLE_EQ(frame.size.height, numbers.height * ratio);
            // The bounds stay at the unscaled size while the frame changes, so the keys inside
            // keep their own coordinates and are scaled as a whole.
            EXPECT_EQ(keypad->bounds().size, numbers);
        }
    }
}

TEST_F(KeypadViewTest, FontsFollowTheTagRulesOfEachSize) {
    struct Expect {
        int tag;
        double smallSize;
        double largeSize;
    };
    // Main 16/30, middle 14/25 (matrix page), small 11/18 (169, and the nib's own font of the word
    // keys), tiny 8/12 (191).
    const Expect expects[] = {{14, 16, 30}, {169, 11, 18}, {191, 8, 12}, {203, 14, 25}, {137, 11, 18},
                              {351, 11, 18}, {501, 11, 18}, {89, 16, 30}, {46, 16, 30}};
    for (const bool isLarge : {false, true}) {
        SCOPED_TRACE(isLarge ? "large" : "small");
        auto keypad = isLarge ? large() : small();
        std::map<int, platform::Button*> byTag;
        // Collects keys from pages that are not up as well, since keypadPage returns each of them.
        // A tag that occurs in several places keeps the button entered last, so for x the letters
        // page wins over the fixed pad.
        for (const char* page : kPages)
            for (auto* key : keysUnder(*keypad->keypadPage(page), *keypad)) byTag[key->tag()] = key;
        for (auto* key : keysUnder(*keypad->fixedKeypadContainer(), *keypad)) byTag[key->tag()] = key;
        for (auto* key : keysUnder(*keypad->englishKeypadLower(), *keypad)) byTag[key->tag()] = key;
        for (const auto& e : expects) {
            SCOPED_TRACE(e.tag);
            ASSERT_TRUE(byTag.contains(e.tag));
            EXPECT_EQ(byTag[e.tag]->font().pointSize(), isLarge ? e.largeSize : e.smallSize);
        }
        // Keys of the matrix page are inset on all four sides, by 5 in the small nib and 10 in the
        // large one. Tag 14 on the fixed pad stands for the keys without insets.
        const double padding = isLarge ? 10 : 5;
        EXPECT_EQ(byTag[203]->contentEdgeInsets(), (platform::EdgeInsets{padding, padding, padding, padding}));
        EXPECT_EQ(byTag[14]->contentEdgeInsets(), (platform::EdgeInsets{}));
        for (auto* button : buttonsUnder(*keypad)) {
            if (button->accessibilityLabel() == "GO_BUTTON") {
                EXPECT_EQ(button->font().pointSize(), isLarge ? 26 : 15);
            }
        }
        // Nothing mirrors under a right-to-left language.
        for (auto* view : platform::uitest::findViews<platform::View>(*keypad->englishKeypadLower()))
            EXPECT_EQ(view->semanticContentAttribute(), platform::SemanticContentAttribute::forceLeftToRight);
    }
}

// What a person sees: on every page of both sizes the keys lie inside their area without
// overlapping, and every face fits in its key with the font it is drawn in.
TEST_F(KeypadViewTest, EveryFaceFitsItsKeyAndNoKeysOverlap) {
    for (const bool isLarge : {false, true}) {
        SCOPED_TRACE(isLarge ? "large" : "small");
        auto keypad = isLarge ? large() : small();
        std::vector<platform::View*> areas = {keypad->fixedKeypadContainer(), keypad->englishKeypadLower(),
                                              keypad->englishKeypadUpper()};
        for (const char* page : kPages) areas.push_back(keypad->keypadPage(page));
        for (auto* area : areas) {
            const auto buttons = buttonsUnder(*area);
            ASSERT_FALSE(buttons.empty());
            for (std::size_t i = 0; i < buttons.size(); ++i) {
                auto* key = buttons[i];
                SCOPED_TRACE(key->currentTitle().value_or("?"));
                const auto frame = key->frame();
                EXPECT_GE(frame.minX(), 0);
                // The small tolerance absorbs rounding in the sums of positions and widths; a key
                // that really sticks out is over by far more.
                EXPECT_LE(frame.maxX(), area->bounds().width() + 1e-9);
                EXPECT_LE(frame.maxY(), area->bounds().height() + 1e-9);
                ASSERT_TRUE(key->currentTitle());
                EXPECT_FALSE(key->currentTitle()->empty());
                // The size that the face wants in its own font, independent of the room it has.
                // Comparing it with the key's frame finds text that would be cut off or shrunk.
                const auto text = key->titleLabel()->intrinsicContentSize();
                EXPECT_LE(text.width, frame.width()) << "the face is wider than its key";
                EXPECT_LE(text.height, frame.height());
                // Starting at i + 1 compares each pair once and never a key with itself. The
                // frames are comparable because all of them are taken within the same area.
                for (std::size_t j = i + 1; j < buttons.size(); ++j)
                    EXPECT_FALSE(frame.intersects(buttons[j]->frame())) << buttons[j]->currentTitle().value_or("?");
            }
        }
    }
}

std::size_t inkPixels(const platform::Image& image) {
    std::size_t dark = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const std::uint32_t argb = image.argbAt(x, y);
            // Takes the three colour bytes out of a 0xAARRGGBB value and leaves alpha out of the
            // sum. A grey of 0x333333 adds up to 153 and counts as ink, while 0x555555 adds up to
            // 255 and does not.
            const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
            if (r + g + b < 200) ++dark;
        }
    return dark;
}

// Pictures of every page of both sizes: each has dark text ink on it. With
// NORVALIX_KEYPAD_PICTURES set to a folder, the pictures are written there to be looked at.
TEST_F(KeypadViewTest, EveryPageDrawsItsFaces) {
    // Null when the variable is not set. The pictures are then still drawn and checked, but none
    // is written.
    const char* folder = std::getenv("NORVALIX_KEYPAD_PICTURES");
    for (const bool isLarge : {false, true}) {
        auto keypad = isLarge ? large() : small();
        std::vector<std::string> views(std::begin(kPages), std::end(kPages));
        // These two are not pages with a button but marks for the branches below. "English" has to
        // come before "ENGLISH", because the shift for the capitals relies on the letters being up
        // already.
        views.push_back("English");
        views.push_back("ENGLISH");
        for (const auto& name : views) {
            SCOPED_TRACE(name);
            if (name == "English") {
                keypad->switchToABC(nullptr);
            } else if (name == "ENGLISH") {
                keypad->shift(nullptr);
            } else {
                keypad->useBasicKeypad(nullptr);
                ASSERT_TRUE(platform::uitest::tap(*keypad->keypadPageButton(name)));
            }
            // A page that was just swapped in has to be laid out first, or the picture could show
            // it with old positions.
            keypad->layoutIfNeeded();
            auto picture = platform::snapshot(*keypad, 1);
            ASSERT_TRUE(picture);
            // A low bar that tells a page with faces from a blank one. It doesn't judge how the
            // faces look, which is what the written pictures are for.
            EXPECT_GT(inkPixels(*picture), 500u);
            if (folder) {
                // The size goes into the file name, as in "large-Trig.png", so the two rounds
                // don't overwrite each other's pictures.
                const auto path = std::filesystem::path(folder) /
                                  ((isLarge ? "large-" : "small-") + name + ".png");
                EXPECT_TRUE(platform::writePNG(*picture, path.string()));
            }
        }
        keypad->switchToNumbers(nullptr);
    }
}

TEST(KeypadEncodeString, PercentEncodesOutsideTheFragmentCharactersThenQuotes) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Bytes outside the allowed set are encoded one at a time in UTF-8, so "ι" gives the two
    // groups %CE%B9. The quote is encoded as well, although its neighbours in the allowed row,
    // such as ( and *, pass unchanged. Since "%" becomes "%25", encoding a text twice alters it
    // again. The last row is a lone lead byte, which is not valid UTF-8, and gives an empty text.
    const Case cases[] = {
        {"\\sqrt{}", "%5Csqrt%7B%7D"},
        {"%", "%25"},
        {"ι", "%CE%B9"},
        {"y'", "y%27"},
        {"'", "%27"},
        {"\\:", "%5C:"},
        {"a b", "a%20b"},
        {"#", "%23"},
        {"\"<>^`|[]", "%22%3C%3E%5E%60%7C%5B%5D"},
        {"azAZ09-._~!$&()*+,;=:@/?", "azAZ09-._~!$&()*+,;=:@/?"},
        {"x²≤∞", "x%C2%B2%E2%89%A4%E2%88%9E"},
        {"line\n", "line%0A"},
        {"", ""},
        {"\xC3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KeypadView::encodeString(c.text), c.encoded);
    }
}

}  // namespace
