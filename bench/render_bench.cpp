// The cost of drawing a screen of 300 views with the renderer (labels, buttons, images and a table
// of rows, at the phone's scale of 2), against plain cairo and pango code that draws the same
// shapes and texts into an image surface of the same size: no view tree, the rectangles, paths
// and images put down directly. The floor's list of what to draw is read from the same tree once,
// before timing. Three cases, each against a floor doing the same text work:
// - a first draw (a screen just built, every text laid out) against a floor that makes a pango
//   layout for every text;
// - a draw after every label's text changed (the buttons and rows keep theirs) against a floor
//   that makes the labels' layouts afresh and keeps the others;
// - a draw of an unchanged screen (every view keeps its layout) against a floor that keeps all
//   its layouts.
// And a table of 100,000 rows, laid out at its top and at its middle and drawn there, against a
// floor that places the rows in plain loops and draws the rows on show with cairo and pango.
// Run by hand from a release build; the last lines give the four ratios.
//
//   render_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "RatioReporter.hpp"
#include "platform/graphics/Canvas.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Renderer.hpp"
#include "platform/ui/TableView.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr Size kScreen{375, 667};
constexpr double kScale = 2;

class Rows : public TableViewDataSource {
public:
    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return 40; }
    std::shared_ptr<TableViewCell> cellForRowAt(TableView& table, IndexPath p) override {
        auto cell = table.dequeueReusableCell("row", p);
        cell->textLabel()->setText("Problem " + std::to_string(p.row + 1));
        cell->detailTextLabel()->setText("Solved with steps, " + std::to_string(p.row * 3 + 2) + " minutes ago");
        cell->imageView()->setImage(icon);
        cell->setAccessoryType(TableViewCellAccessoryType::disclosureIndicator);
        return cell;
    }
    std::shared_ptr<const Image> icon;
};

std::shared_ptr<const Image> icon(Size size, Color color) {
    auto canvas = Canvas::begin(size, Canvas::Opacity::transparent, kScale);
    canvas->setFillColor(color);
    canvas->fillPath(Path::ellipse(Rect{{0, 0}, size}));
    return std::make_shared<const Image>(canvas->makeImage());
}

// The screen: a table of twelve rows on show under 80 labels, 40 buttons and 78 images.
struct BenchScreen {
    Rows rows;
    std::shared_ptr<View> root = std::make_shared<View>(Rect{{0, 0}, kScreen});
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{0, 0, 375, 528});

    BenchScreen() {
        root->setBackgroundColor(Color::white(1));
        rows.icon = icon({20, 20}, Color::rgba(0.2, 0.5, 0.9));
        table->setRowHeight(44);
        table->registerCell("row", [](const std::string& id) {
            return std::make_shared<TableViewCell>(TableViewCellStyle::subtitle, id);
        });
        table->setDataSource(&rows);
        root->addSubview(table);
        for (int i = 0; i < 80; ++i) {
            auto label = std::make_shared<Label>(Rect{double(i % 4) * 94 + 2, double(i / 4) * 16 + 4, 90, 16});
            label->setText("Label " + std::to_string(i) + " of the screen");
            label->setFont(Font::systemFont(12));
            label->setTextColor(Color::white(0.2));
            root->addSubview(label);
        }
        for (int i = 0; i < 40; ++i) {
            auto button = Button::make(ButtonType::custom);
            button->setFrame(Rect{double(i % 5) * 75 + 2, 330 + double(i / 5) * 24, 70, 22});
            button->setTitle("Go " + std::to_string(i), ControlState::normal);
            button->setFont(Font::systemFont(13));
            button->setBackgroundColor(Color::rgba(0.87, 0.15, 0.27));
            button->setCornerRadius(5);
            root->addSubview(button);
        }
        auto dot = icon({16, 16}, Color::rgba(0.1, 0.6, 0.3));
        for (int i = 0; i < 78; ++i) {
            auto image = std::make_shared<ImageView>(Rect{double(i % 18) * 20 + 6, 530 + double(i / 18) * 20, 18, 18});
            image->setImage(dot);
            image->setContentMode(ContentMode::scaleAspectFit);
            root->addSubview(image);
        }
        root->layoutIfNeeded();
    }

    std::size_t viewCount() const {
        std::size_t n = 0;
        std::vector<const View*> pending{root.get()};
        while (!pending.empty()) {
            const View* v = pending.back();
            pending.pop_back();
            ++n;
            for (auto& s : v->subviews()) pending.push_back(s.get());
        }
        return n;
    }
};

BenchScreen& screen() {
    static BenchScreen s;
    return s;
}

// --- The floor: the same picture as a flat list of cairo and pango calls.

struct Fill {
    Rect rect;
    Color color;
    double radius = 0;
};
struct Text {
    std::string text;
    std::string family;
    bool bold;
    double size;
    Rect rect;
    Color color;
    PangoAlignment alignment;
    bool changes;  // a label of the screen itself, whose text the text-change case changes
};
struct Picture {
    cairo_surface_t* surface;
    Rect rect;
};
struct Chevron {
    Point center;
};

struct Floor {
    std::vector<Fill> fills;
    std::vector<Text> texts;
    std::vector<Picture> pictures;
    std::vector<Chevron> chevrons;
    std::vector<Rect> separators;
    std::vector<std::shared_ptr<const Image>> keep;

    ~Floor() {
        for (auto& p : pictures) cairo_surface_destroy(p.surface);
        for (PangoLayout* layout : kept) g_object_unref(layout);
    }

    void read(const View& view) {
        if (view.isHidden()) return;
        Rect r = view.convertRectTo(view.bounds(), nullptr);
        if (auto bg = view.backgroundColor(); bg && !bg->isClear()) fills.push_back({r, *bg, view.cornerRadius()});
        if (auto* label = dynamic_cast<const Label*>(&view); label && !label->text().empty()) {
            PangoAlignment alignment = label->textAlignment() == TextAlignment::center ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT;
            const bool changes = view.superview() == screen().root.get();
            texts.push_back({label->text(), label->font().resolvedFamily(), label->font().isBold(), label->font().pointSize(), r,
                             label->textColor(), alignment, changes});
        }
        if (auto* image = dynamic_cast<const ImageView*>(&view); image && image->image()) {
            auto source = image->image();
            keep.push_back(source);
            auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(source->argb().data()));
            cairo_surface_t* surface = cairo_image_surface_create_for_data(
                data, CAIRO_FORMAT_ARGB32, source->pixelWidth(), source->pixelHeight(), source->pixelWidth() * 4);
            pictures.push_back({surface, imageRect(ImageContentMode::aspectFit, source->size(), r)});
        }
        if (dynamic_cast<const TableViewCell*>(&view)) {
            chevrons.push_back({Point{r.maxX() - 18, r.midY()}});
            separators.push_back(Rect{r.minX() + 15, r.maxY() - 0.5, r.width() - 15, 0.5});
        }
        for (auto& sub : view.subviews()) read(*sub);
    }

    void draw(cairo_t* cr) const {
        for (const Fill& f : fills) {
            cairo_set_source_rgba(cr, f.color.red, f.color.green, f.color.blue, f.color.alpha);
            if (f.radius > 0) {
                double x = f.rect.minX(), y = f.rect.minY(), w = f.rect.width(), h = f.rect.height(), r = f.radius;
                cairo_new_sub_path(cr);
                cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
                cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
                cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
                cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
                cairo_close_path(cr);
            } else {
                cairo_rectangle(cr, f.rect.minX(), f.rect.minY(), f.rect.width(), f.rect.height());
            }
            cairo_fill(cr);
        }
        for (const Picture& p : pictures) {
            cairo_save(cr);
            cairo_translate(cr, p.rect.minX(), p.rect.minY());
            cairo_scale(cr, p.rect.width() / cairo_image_surface_get_width(p.surface),
                        p.rect.height() / cairo_image_surface_get_height(p.surface));
            cairo_set_source_surface(cr, p.surface, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_set_source_rgb(cr, 0.78, 0.78, 0.8);
        for (const Rect& s : separators) cairo_rectangle(cr, s.minX(), s.minY(), s.width(), s.height());
        cairo_fill(cr);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (const Chevron& c : chevrons) {
            cairo_move_to(cr, c.center.x - 3.6, c.center.y - 6);
            cairo_line_to(cr, c.center.x + 3.6, c.center.y);
            cairo_line_to(cr, c.center.x - 3.6, c.center.y + 6);
            cairo_stroke(cr);
        }
        PangoContext* context = pango_cairo_create_context(cr);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Text& t = texts[i];
            const bool fresh = layouts == Layouts::fresh || (layouts == Layouts::freshForLabels && t.changes);
            PangoLayout* layout = fresh ? makeLayout(context, t, t.changes && round ? t.text + "!" : t.text) : kept[i];
            int w = 0, h = 0;
            pango_layout_get_size(layout, &w, &h);
            cairo_set_source_rgba(cr, t.color.red, t.color.green, t.color.blue, t.color.alpha);
            cairo_move_to(cr, t.rect.minX(), t.rect.minY() + (t.rect.height() - double(h) / PANGO_SCALE) / 2);
            pango_cairo_show_layout(cr, layout);
            if (fresh) g_object_unref(layout);
        }
        g_object_unref(context);
    }

    // Which texts get a new layout in a frame; `round` alternates the labels' texts as the
    // renderer's text-change case does.
    enum class Layouts { fresh, freshForLabels, kept };
    Layouts layouts = Layouts::fresh;
    int round = 0;

    static PangoLayout* makeLayout(PangoContext* context, const Text& t, const std::string& text) {
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, t.family.c_str());
        pango_font_description_set_weight(font, t.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_absolute_size(font, t.size * PANGO_SCALE);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, int(t.rect.width() * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_alignment(layout, t.alignment);
        pango_layout_set_text(layout, text.data(), int(text.size()));
        pango_font_description_free(font);
        return layout;
    }

    // The layouts kept between frames, made once for a surface like the frames'.
    void keepLayouts() {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_surface_set_device_scale(surface, kScale, kScale);
        cairo_t* cr = cairo_create(surface);
        PangoContext* context = pango_cairo_create_context(cr);
        for (const Text& t : texts) kept.push_back(makeLayout(context, t, t.text));
        g_object_unref(context);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    std::vector<PangoLayout*> kept;
};

Floor& floorList() {
    static Floor* const f = [] {
        auto* list = new Floor;  // lives for the run
        list->read(*screen().root);
        list->keepLayouts();
        return list;
    }();
    return *f;
}

// A screen just built, drawn for the first time: every text is laid out.
void RendererFirstDraw(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<BenchScreen>();
        state.ResumeTiming();
        auto canvas = Canvas::begin(kScreen, Canvas::Opacity::transparent, kScale);
        renderView(*fresh->root, *canvas);
        benchmark::DoNotOptimize(canvas);
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(RendererFirstDraw)->Unit(benchmark::kMillisecond);

// The same screen drawn again: every view keeps its layout.
void Renderer(benchmark::State& state) {
    BenchScreen& s = screen();
    for (auto _ : state) {
        auto canvas = Canvas::begin(kScreen, Canvas::Opacity::transparent, kScale);
        renderView(*s.root, *canvas);
        benchmark::DoNotOptimize(canvas);
    }
    state.counters["views"] = double(s.viewCount());
}
BENCHMARK(Renderer)->Unit(benchmark::kMillisecond);

// The same after every label's text changed: no label can reuse the layout it drew last.
void RendererAfterTextChanges(benchmark::State& state) {
    BenchScreen& s = screen();
    std::vector<Label*> labels;
    for (auto& v : s.root->subviews()) {
        if (auto* label = dynamic_cast<Label*>(v.get())) labels.push_back(label);
    }
    std::vector<std::string> texts[2];
    for (Label* label : labels) {
        texts[0].push_back(label->text());
        texts[1].push_back(label->text() + "!");
    }
    int round = 0;
    for (auto _ : state) {
        round ^= 1;
        for (std::size_t i = 0; i < labels.size(); ++i) labels[i]->setText(texts[round][i]);
        auto canvas = Canvas::begin(kScreen, Canvas::Opacity::transparent, kScale);
        renderView(*s.root, *canvas);
        benchmark::DoNotOptimize(canvas);
    }
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i]->setText(texts[0][i]);
}
BENCHMARK(RendererAfterTextChanges)->Unit(benchmark::kMillisecond);

// The floor's list drawn once into a fresh image surface of the screen's size and scale.
void drawOnSurface(Floor& list, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_set_device_scale(surface, kScale, kScale);
    cairo_t* cr = cairo_create(surface);
    list.draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
}

void plainCairoAndPango(benchmark::State& state, Floor::Layouts layouts) {
    Floor& list = floorList();
    list.layouts = layouts;
    int width = int(kScreen.width * kScale), height = int(kScreen.height * kScale);
    for (auto _ : state) {
        list.round ^= 1;
        drawOnSurface(list, width, height);
    }
    list.round = 0;
    state.counters["texts"] = double(list.texts.size());
}
// Every text laid out in every frame.
void PlainCairoAndPango(benchmark::State& state) { plainCairoAndPango(state, Floor::Layouts::fresh); }
BENCHMARK(PlainCairoAndPango)->Unit(benchmark::kMillisecond);
// The labels' texts laid out in every frame, the others' layouts kept.
void PlainCairoAndPangoNewLabelTexts(benchmark::State& state) { plainCairoAndPango(state, Floor::Layouts::freshForLabels); }
BENCHMARK(PlainCairoAndPangoNewLabelTexts)->Unit(benchmark::kMillisecond);
// Every layout kept.
void PlainCairoAndPangoKeptLayouts(benchmark::State& state) { plainCairoAndPango(state, Floor::Layouts::kept); }
BENCHMARK(PlainCairoAndPangoKeptLayouts)->Unit(benchmark::kMillisecond);

// A table of 100,000 rows (a long list of examples): reloaded, laid out, scrolled to its middle
// and drawn in every frame. Layout costs the same per row wherever the row lies in the list.
constexpr std::size_t kManyRows = 100000;
constexpr double kManyRowsHeight = 44;
constexpr double kManyRowsMiddle = 50000 * kManyRowsHeight;

class ManyRows : public TableViewDataSource {
public:
    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return kManyRows; }
    std::shared_ptr<TableViewCell> cellForRowAt(TableView& table, IndexPath p) override {
        auto cell = table.dequeueReusableCell("row", p);
        cell->textLabel()->setText("Example " + std::to_string(p.row + 1));
        return cell;
    }
};

struct ManyRowsTable {
    ManyRows rows;
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{{0, 0}, kScreen});

    ManyRowsTable() {
        table->setRowHeight(kManyRowsHeight);
        table->registerCell("row", [](const std::string& id) {
            return std::make_shared<TableViewCell>(TableViewCellStyle::defaultStyle, id);
        });
        table->setDataSource(&rows);
    }
    void frame(Canvas& canvas) {
        table->setContentOffset({0, 0});
        table->reloadData();
        table->layoutIfNeeded();
        table->setContentOffset({0, kManyRowsMiddle});
        table->layoutIfNeeded();
        renderView(*table, canvas);
    }
};

void TableOf100000Rows(benchmark::State& state) {
    ManyRowsTable many;
    for (auto _ : state) {
        auto canvas = Canvas::begin(kScreen, Canvas::Opacity::transparent, kScale);
        many.frame(*canvas);
        benchmark::DoNotOptimize(canvas);
    }
    state.counters["rows"] = double(kManyRows);
}
BENCHMARK(TableOf100000Rows)->Unit(benchmark::kMillisecond);

// Its floor: in plain loops, every row's height and running top for each of the two layouts and
// the rows on show found among all of them; then the rows on show drawn with cairo and pango, their
// texts laid out afresh (the cells shown at the middle are those of the top with new texts). What
// is drawn is read from the table once, before timing.
void PlainTableOf100000Rows(benchmark::State& state) {
    ManyRowsTable many;
    {
        auto canvas = Canvas::begin(kScreen, Canvas::Opacity::transparent, kScale);
        many.frame(*canvas);
    }
    Floor list;
    list.read(*many.table);
    list.chevrons.clear();  // its cells have no disclosure indicator
    // The table is the root: what it shows is read in its own (scrolled) coordinates.
    const double scrolled = many.table->bounds().origin.y;
    for (Text& t : list.texts) t.rect.origin.y -= scrolled;
    for (Rect& r : list.separators) r.origin.y -= scrolled;
    list.layouts = Floor::Layouts::fresh;
    std::vector<double> heights(kManyRows), tops(kManyRows + 1);
    int width = int(kScreen.width * kScale), height = int(kScreen.height * kScale);
    for (auto _ : state) {
        std::size_t shown = 0;
        for (double offset : {0.0, kManyRowsMiddle}) {
            for (std::size_t r = 0; r < kManyRows; ++r) heights[r] = kManyRowsHeight;
            double top = 0;
            for (std::size_t r = 0; r < kManyRows; ++r) {
                tops[r] = top;
                top += heights[r];
            }
            tops[kManyRows] = top;
            for (std::size_t r = 0; r < kManyRows; ++r) {
                if (tops[r] + heights[r] > offset && tops[r] < offset + kScreen.height) ++shown;
            }
        }
        benchmark::DoNotOptimize(shown);
        drawOnSurface(list, width, height);
    }
    state.counters["texts"] = double(list.texts.size());
}
BENCHMARK(PlainTableOf100000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The ratios are of CPU time per frame.
    benchsupport::RatioReporter reporter(
        {{"FirstDraw", "RendererFirstDraw", "PlainCairoAndPango"},
         {"AfterTextChanges", "RendererAfterTextChanges", "PlainCairoAndPangoNewLabelTexts"},
         {"UnchangedScreen", "Renderer", "PlainCairoAndPangoKeptLayouts"},
         {"TableOf100000Rows", "TableOf100000Rows", "PlainTableOf100000Rows"}},
        benchsupport::RatioReporter::Time::cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
