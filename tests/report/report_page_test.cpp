// The HTML report as a reader meets it: `zelk report` run as a process on a
// finished run, the page opened in headless Chromium (Debian's chromium, which
// scripts/install-deps.sh installs), its DOM read back and a screenshot taken.
// A script error fails the test: the page writes every error into its
// <pre id="test-log">. Where Chromium is missing the tests fail, and say so.
//
// The screenshots go to report-screenshots/ in the build directory, and also to
// $ZELK_SCREENSHOT_DIR when it is set (scripts/update-report-screenshots.sh uses
// that for the README's pictures).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "base/job_scripts.hpp"
#include "browser.hpp"
#include "io/csv.hpp"
#include "io/import.hpp"
#include "io/key_tables.hpp"
#include "report/synthetic_run.hpp"
#include "test_support.hpp"

namespace zelk::report {
namespace {

namespace fs = std::filesystem;
using zelk::testing::Browser;
using zelk::testing::readFile;
using zelk::testing::TempDir;

std::string quoted(const std::string& s) {
    return shellQuote(s);
}

int run(const std::string& command, std::string* out = nullptr) {
    return zelk::testing::runShell(command, out);
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// What the page shows: its DOM without the scripts and the data they read.
std::string shownText(const std::string& dom) {
    std::string out;
    size_t from = 0;
    for (size_t at; (at = dom.find("<script", from)) != std::string::npos;) {
        out.append(dom, from, at - from);
        const size_t end = dom.find("</script>", at);
        if (end == std::string::npos) return out;
        from = end + 9;
    }
    return out.append(dom, from);
}

// The page ran to its end with no script error.
void expectNoScriptError(const std::string& dom) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dom, m, std::regex(R"(<pre id="test-log"[^>]*>([^<]*)</pre>)")))
        << "no test log in the page";
    EXPECT_EQ(m[1].str(), "") << "script error in the page";
    EXPECT_EQ(dom.find("data-errors="), std::string::npos);
    EXPECT_NE(dom.find("data-ready="), std::string::npos) << "the page script did not finish";
}

// The attributes of the drawn cutting line, or an empty string.
std::string cutLine(const std::string& dom) {
    std::smatch m;
    if (!std::regex_search(dom, m, std::regex(R"(<line id="cut-line"[^>]*>)"))) return {};
    return m[0].str();
}

double attribute(const std::string& element, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(element, m, std::regex(" " + name + R"(="(-?[0-9.]+)\")"))) return NAN;
    return std::stod(m[1].str());
}

// A golden Senate run, finished, in `dir`; then `zelk report` on it.
void reportOnSenate(const fs::path& dir, const char* name, const char* example) {
    const std::string votes = std::string("examples/") + example + "/s109.dat";
    zelk::testing::copyFinishedGoldenRun(name, dir, votes.c_str());
    std::string out;
    ASSERT_EQ(run(quoted(ZELK_BINARY) + " report " + quoted(dir.string()) +
                      " --party-columns 11-13 --name-columns 15-36 2>&1",
                  &out),
              0)
        << out;
    EXPECT_EQ(out, (dir / "report.html").string() + "\n");
}

void keepScreenshot(const fs::path& png) {
    if (const char* dir = std::getenv("ZELK_SCREENSHOT_DIR"); dir && *dir) {
        fs::create_directories(dir);
        fs::copy_file(png, fs::path(dir) / png.filename(), fs::copy_options::overwrite_existing);
    }
}

TEST(ReportPage, SenateMapInTwoDimensions) {
    REQUIRE_CHROMIUM();
    TempDir dir;
    reportOnSenate(dir.path(), "senate109-2d", "senate109-2d");
    const fs::path page = dir.path() / "report.html";
    const int kept = io::readRun(dir.path()).legislatorsKept;
    Browser browser(dir.path());

    const std::string plain = browser.dom(page);
    expectNoScriptError(plain);
    EXPECT_EQ(count(plain, "class=\"leg\""), static_cast<size_t>(kept));
    EXPECT_EQ(count(plain, "<option value="), 520u);
    EXPECT_EQ(cutLine(plain), "") << "a line drawn before any roll call was chosen";
    EXPECT_EQ(plain.find("id=\"dim-x\""), std::string::npos)
        << "a dimension chooser in two dimensions";

    // Roll call 19 (52 yeas, 47 nays): its line crosses the circle, the yea side marked.
    const std::string chosen = browser.dom(page, "?select=19");
    expectNoScriptError(chosen);
    EXPECT_EQ(count(chosen, "class=\"leg\""), static_cast<size_t>(kept));
    const std::string line = cutLine(chosen);
    ASSERT_NE(line, "") << "choosing roll call 19 drew no line";
    EXPECT_NE(line.find("data-rollcall=\"19\""), std::string::npos) << line;
    for (const char* a : {"x1", "y1", "x2", "y2"}) {
        const double v = attribute(line, a);
        EXPECT_TRUE(v >= 0 && v <= 620) << a << " in " << line;
    }
    EXPECT_GT(std::hypot(attribute(line, "x2") - attribute(line, "x1"),
                         attribute(line, "y2") - attribute(line, "y1")),
              100.0)
        << line;
    EXPECT_NE(chosen.find("id=\"yea-label\""), std::string::npos);
    EXPECT_NE(chosen.find("Roll call 19: 52 yeas, 47 nays"), std::string::npos);

    const fs::path png = fs::absolute("report-screenshots") / "report-2d.png";
    browser.screenshot(page, "?select=19", png, 1280, 1180);
    keepScreenshot(png);
}

TEST(ReportPage, SenateRankOrderInOneDimension) {
    REQUIRE_CHROMIUM();
    TempDir dir;
    reportOnSenate(dir.path(), "senate109-1d", "senate109-1d");
    const fs::path page = dir.path() / "report.html";
    const int kept = io::readRun(dir.path()).legislatorsKept;
    Browser browser(dir.path());

    const std::string chosen = browser.dom(page, "?select=5");
    expectNoScriptError(chosen);
    EXPECT_EQ(count(chosen, "class=\"leg\""), static_cast<size_t>(kept));
    EXPECT_NE(chosen.find("id=\"cutpoints\""), std::string::npos) << "no cutpoint ticks";
    const std::string line = cutLine(chosen);
    ASSERT_NE(line, "") << "choosing roll call 5 drew no cutpoint line";
    EXPECT_EQ(attribute(line, "x1"), attribute(line, "x2")) << line;
    EXPECT_NE(chosen.find("id=\"yea-label\""), std::string::npos);

    const fs::path png = fs::absolute("report-screenshots") / "report-1d.png";
    browser.screenshot(page, "?select=5", png, 1280, 800);
    keepScreenshot(png);
}

// With a bootstrap of the run in its directory: `zelk bootstrap` writes the page
// again with the options it was made with (the party columns: the legend still
// names the parties); the header counts the replicates; the interval of the
// legislator under the mouse is drawn and given in the hover details; all of them,
// light and under the points, only when asked. Without a bootstrap, none. The same
// in two dimensions and in one.
TEST(ReportPage, BootstrapIntervalsWhenTheRunHasABootstrap) {
    REQUIRE_CHROMIUM();
    const struct {
        const char* golden;
        const char* example;
        const char* hover;  // what the hover details say of the interval
    } cases[] = {{"senate109-2d", "senate109-2d", "95 % intervals "},
                 {"senate109-1d", "senate109-1d", "rank, 95 % interval "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        TempDir dir;
        reportOnSenate(dir.path(), c.golden, c.example);
        const fs::path page = dir.path() / "report.html";
        const int kept = io::readRun(dir.path()).legislatorsKept;
        Browser browser(dir.path());

        const std::string before = browser.dom(page, "?hover=0");
        expectNoScriptError(before);
        EXPECT_EQ(count(before, "class=\"interval\""), 0u);
        EXPECT_EQ(before.find("id=\"hover-interval\""), std::string::npos);
        EXPECT_NE(before.find("id=\"bootstrap-line\" hidden"), std::string::npos);
        EXPECT_EQ(before.find("id=\"show-intervals\""), std::string::npos);

        std::string out;
        ASSERT_EQ(run(quoted(ZELK_BINARY) + " bootstrap " + quoted(dir.path().string()) +
                          " --replicates 3 --seed 1 --threads 4 2>&1",
                      &out),
                  0)
            << out;
        EXPECT_NE(out.find(page.string() + " written again"), std::string::npos) << out;
        const std::string after = browser.dom(page, "?hover=0");
        expectNoScriptError(after);
        EXPECT_EQ(count(after, "class=\"leg\""), static_cast<size_t>(kept));
        EXPECT_NE(after.find("> Republican (56)</span>"), std::string::npos)
            << "the page written again lost its party columns";
        EXPECT_EQ(count(after, "class=\"interval\""), 0u) << "all intervals drawn unasked";
        EXPECT_EQ(count(after, "id=\"hover-interval\""), 1u);
        EXPECT_NE(after.find("id=\"bootstrap-line\">bootstrap: 3 replicates (0 failed), 95 % "
                             "intervals</p>"),
                  std::string::npos);
        EXPECT_NE(after.find("id=\"show-intervals\""), std::string::npos);
        std::smatch tip;
        ASSERT_TRUE(
            std::regex_search(after, tip, std::regex(R"(<div id="tip"[^>]*>(.*?)</div></div>)")));
        EXPECT_NE(tip[1].str().find(c.hover), std::string::npos) << tip[1].str();
        EXPECT_NE(tip[1].str().find(" of 3 replicates"), std::string::npos) << tip[1].str();

        const std::string all = browser.dom(page, "?intervals=1");
        expectNoScriptError(all);
        EXPECT_EQ(count(all, "class=\"interval\""), static_cast<size_t>(kept));
        // The intervals lie under the points.
        EXPECT_LT(all.find("id=\"intervals\""), all.find("id=\"points\""));
        EXPECT_EQ(shownText(all).find("-0.000"), std::string::npos);
    }
}

// A run made by `zelk fit` from the bundled sample in the archive's layout: party
// and names from the key table that import wrote; hovering over a point shows the
// legislator's name, coordinates and classification.
TEST(ReportPage, ImportedRunTakesPartyAndNamesFromTheKeyTable) {
    REQUIRE_CHROMIUM();
    TempDir dir;
    const fs::path sample = fs::path(ZELK_SOURCE_DIR) / "examples" / "voteview-sample";
    const fs::path out = dir.path() / "run";
    std::string text;
    ASSERT_EQ(run(quoted(ZELK_BINARY) + " fit --votes " + quoted((sample / "votes.csv").string()) +
                      " --members " + quoted((sample / "members.csv").string()) +
                      " --dims 2 --seed 7 -q --out " + quoted(out.string()) + " 2>&1",
                  &text),
              0)
        << text;
    ASSERT_EQ(run(quoted(ZELK_BINARY) + " report " + quoted(out.string()) + " 2>&1", &text), 0)
        << text;
    const FinishedRun files = io::readRun(out);
    const std::string dom = Browser(dir.path()).dom(out / "report.html", "?hover=0");
    expectNoScriptError(dom);
    EXPECT_EQ(count(dom, "class=\"leg\""), static_cast<size_t>(files.legislatorsKept));
    EXPECT_NE(dom.find("party from key table column party_code"), std::string::npos);
    // The first kept legislator, with its name as the members table spells it.
    std::smatch tip;
    ASSERT_TRUE(std::regex_search(dom, tip, std::regex(R"(<div id="tip"[^>]*>(.*?)</div></div>)")))
        << "no hover details shown";
    const std::string shown = tip[1].str();
    EXPECT_NE(shown.find("N\xC3\x9A\xC3\x91"
                         "EZ, Ana"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Democrat (100)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("coordinates "), std::string::npos) << shown;
    EXPECT_NE(shown.find("classified "), std::string::npos) << shown;
}

// A planted House in the archive's layout, as a reader downloads it: 435 members
// (Democrats, code 100, on one side; Republicans, 200, on the other; eight who vote
// at random and end up far from the rest), 400 roll calls, the members table with
// state and district. Written by the test, deterministic.
void writePlantedHouse(const fs::path& dir) {
    uint64_t state = 12345;
    const auto uniform = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    const auto gauss = [&] {
        return std::sqrt(-2 * std::log(uniform() + 1e-300)) *
               std::cos(6.283185307179586 * uniform());
    };
    const char* states[] = {"CA", "TX", "NY", "FL", "PA", "OH", "IL", "GA", "NC", "MI", "WA", "MA"};
    const int n = 435, r = 400;
    std::vector<std::pair<double, double>> at;
    std::ofstream m(dir / "members.csv");
    m << "congress,chamber,icpsr,state_abbrev,district_code,party_code,bioname\n";
    for (int i = 0; i < n; ++i) {
        const bool dem = i % 2 == 0;
        double x = (dem ? -0.35 : 0.4) + 0.07 * gauss(), y = 0.09 * gauss();
        if (i < 8) x = 1.8 * uniform() - 0.9, y = 1.8 * uniform() - 0.9;
        at.push_back({x, y});
        m << "116,House," << 20000 + i << "," << states[i % 12] << "," << i / 12 + 1 << ","
          << (dem ? 100 : 200) << ",\"MEMBER" << i << ", Ann\"\n";
    }
    std::ofstream v(dir / "votes.csv");
    v << "congress,chamber,rollnumber,icpsr,cast_code,prob\n";
    for (int j = 0; j < r; ++j) {
        const double a = j % 3 ? 1.2 * uniform() - 0.6 : 3.14159 * uniform();
        const double c = uniform() - 0.5;
        for (int i = 0; i < n; ++i) {
            const double u = std::cos(a) * at[i].first + std::sin(a) * at[i].second - c +
                             (i < 8 ? 2.0 : 0.05) * gauss();
            v << "116,House," << j + 1 << "," << 20000 + i << "," << (u > 0 ? 1 : 6) << ",\n";
        }
    }
}

// The numbers in the attribute `name` of every element that matches `element`.
std::vector<double> attributes(const std::string& dom, const std::string& element,
                               const std::string& name) {
    std::vector<double> out;
    const std::regex re(element);
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), re); it != std::sregex_iterator();
         ++it)
        out.push_back(attribute(it->str(), name));
    return out;
}

// The points' spread on the map: the widest extent of the markers' first coordinates.
double spread(const std::string& dom) {
    const size_t a = dom.find("<g id=\"points\""), b = dom.find("</g>", a);
    const std::string points = dom.substr(a, b - a);
    std::vector<double> xs, ys;
    const std::regex re(R"(class="leg" data-i="[0-9]+" d="M(-?[0-9.]+),(-?[0-9.]+))");
    for (auto it = std::sregex_iterator(points.begin(), points.end(), re);
         it != std::sregex_iterator(); ++it) {
        xs.push_back(std::stod((*it)[1].str()));
        ys.push_back(std::stod((*it)[2].str()));
    }
    if (xs.empty()) return 0;
    return std::max(
        *std::max_element(xs.begin(), xs.end()) - *std::min_element(xs.begin(), xs.end()),
        *std::max_element(ys.begin(), ys.end()) - *std::min_element(ys.begin(), ys.end()));
}

// The text of the hover details.
std::string tipText(const std::string& dom) {
    std::smatch tip;
    if (!std::regex_search(dom, tip, std::regex(R"(<div id="tip"[^>]*>(.*?)</div></div>)")))
        return {};
    return std::regex_replace(tip[1].str(), std::regex("<[^>]*>"), "|");
}

// A House from the archive's layout, fitted in two dimensions, as a political
// scientist meets its page: the title from the data, the map fitted to the members
// (the mouse wheel and the unit circle button change it), a member found by name,
// the hover details with party name, state and district, the map downloaded as SVG
// and PNG, a long roll-call id shortened in the list.
TEST(ReportPage, HouseMapZoomSearchHoverAndDownload) {
    REQUIRE_CHROMIUM();
    TempDir dir;
    writePlantedHouse(dir.path());
    const fs::path out = dir.path() / "run";
    std::string text;
    ASSERT_EQ(
        run(quoted(ZELK_BINARY) + " fit --votes " + quoted((dir.path() / "votes.csv").string()) +
                " --members " + quoted((dir.path() / "members.csv").string()) +
                " --dims 2 --seed 7 -q --out " + quoted(out.string()) + " 2>&1",
            &text),
        0)
        << text;
    // The columns the archive helpers add to the key tables, where import has not
    // written them: the party's name and the district; one long roll-call id.
    {
        const io::CsvTable key = io::readCsv(out / io::legislatorKeyName);
        std::ofstream f(out / io::legislatorKeyName);
        const bool district = key.column("district_code") >= 0,
                   name = key.column("party_name") >= 0;
        std::string header;
        for (const std::string& h : key.header) header += (header.empty() ? "" : ",") + h;
        f << header << (district ? "" : ",district_code") << (name ? "" : ",party_name") << "\n";
        const int party = key.column("party_code"), row = key.column("row");
        for (const io::CsvRow& r : key.rows) {
            std::vector<std::string> fields = r.fields;
            const int i = std::stoi(fields[static_cast<size_t>(row)]) - 1;
            if (!district) fields.push_back(std::to_string(i / 12 + 1));
            if (!name)
                fields.push_back(fields[static_cast<size_t>(party)] == "100" ? "Democrat"
                                                                             : "Republican");
            for (size_t k = 0; k < fields.size(); ++k) {
                const bool quote = fields[k].find(',') != std::string::npos;
                f << (k ? "," : "") << (quote ? "\"" + fields[k] + "\"" : fields[k]);
            }
            f << "\n";
        }
        std::string calls = readFile(out / io::rollCallKeyName);
        const std::string longId = "H.R.-5-" + std::string(300, 'x');
        const size_t at = calls.find("\n5,116,House,5\n");
        ASSERT_NE(at, std::string::npos) << calls.substr(0, 200);
        calls.replace(at, 15, "\n5,116,House," + longId + "\n");
        zelk::testing::writeFile(out / io::rollCallKeyName, calls);
    }
    ASSERT_EQ(run(quoted(ZELK_BINARY) + " report " + quoted(out.string()) + " 2>&1", &text), 0)
        << text;
    const fs::path page = out / "report.html";
    const int kept = io::readRun(out).legislatorsKept;
    Browser browser(dir.path());

    const std::string data = browser.dom(page, "?select=7");
    expectNoScriptError(data);
    EXPECT_NE(data.find("<title>116th House, 2 dimensions</title>"), std::string::npos);
    EXPECT_NE(data.find("<h1 id=\"title\">116th House, 2 dimensions</h1>"), std::string::npos);
    EXPECT_EQ(shownText(data).find("-0.000"), std::string::npos);
    EXPECT_EQ(count(data, "class=\"leg\""), static_cast<size_t>(kept));
    EXPECT_NE(data.find("> Democrat (218)</span>"), std::string::npos);
    EXPECT_NE(data.find("> Republican (217)</span>"), std::string::npos);
    // The long id is shortened in the list and whole in the option's tooltip.
    std::smatch option;
    ASSERT_TRUE(std::regex_search(
        data, option,
        std::regex(R"re(<option value="[0-9]+" title="(H\.R\.-5-x+)">([^<]*)</option>)re")));
    EXPECT_EQ(option[1].str().size(), 307u);
    EXPECT_EQ(option[2].str().substr(0, 16), "H.R.-5-xxxxxx\xE2\x80\xA6") << option[2].str();

    // Zoomed to the data, the members fill most of the map; the whole unit circle
    // (a button, or ?view=circle) leaves them in the middle; the wheel zooms in.
    const double fitted = spread(data);
    const std::string circle = browser.dom(page, "?click=zoom-circle");
    expectNoScriptError(circle);
    const double whole = spread(circle);
    EXPECT_GT(fitted, 0.8 * 600) << fitted;
    EXPECT_GT(fitted, 1.5 * whole) << fitted << " " << whole;
    const auto radius = [](const std::string& dom) {
        return attributes(dom, R"(<circle[^>]*id="unit-circle"[^>]*>)", "r").at(0);
    };
    EXPECT_NEAR(radius(circle), 300 / 1.03, 0.5);
    EXPECT_NEAR(radius(browser.dom(page, "?view=circle")), radius(circle), 1e-9);
    const std::string wheeled = browser.dom(page, "?click=zoom-circle&wheel=-400");
    expectNoScriptError(wheeled);
    EXPECT_NEAR(radius(wheeled) / radius(circle), std::exp(0.6), 0.01);
    const std::string back = browser.dom(page, "?click=zoom-circle,zoom-data");
    EXPECT_NEAR(spread(back), fitted, 1e-9);

    // Finding a member by name rings it and gives its details; by identifier too.
    for (const char* query : {"member12,", "20012"}) {
        SCOPED_TRACE(query);
        const std::string found = browser.dom(page, std::string("?find=") + query);
        expectNoScriptError(found);
        EXPECT_EQ(count(found, "class=\"found\""), 1u);
        EXPECT_NE(found.find("<span id=\"search-count\">1 member</span>"), std::string::npos);
        EXPECT_NE(found.find("<div id=\"member-info\"><b>MEMBER12, Ann</b>: identifier 20012; "
                             "Democrat \xC2\xB7 CA, district 2; coordinates "),
                  std::string::npos);
    }
    const std::string many = browser.dom(page, "?find=member1");
    EXPECT_EQ(count(many, "class=\"found\""), 111u);  // 1, 10-19, 100-199
    EXPECT_NE(many.find("111 members"), std::string::npos);

    // Hovering: the name once, the identifier, party, state and district, the
    // coordinates and the classification.
    const std::string hover = tipText(browser.dom(page, "?hover=25"));
    EXPECT_EQ(count(hover, "MEMBER25, Ann"), 1u) << hover;
    for (const char* part : {"|identifier 20025|", "|Republican \xC2\xB7 TX, district 3|",
                             "|coordinates ", "|classified "})
        EXPECT_NE(hover.find(part), std::string::npos) << part << " in " << hover;

    // The downloads: the SVG figure holds every point, the title and the legend; the
    // PNG is drawn from it.
    const std::string svg = browser.dom(page, "?export=svg&select=7");
    expectNoScriptError(svg);
    const size_t a = svg.find("<textarea id=\"export-result\" hidden=\"\">");
    ASSERT_NE(a, std::string::npos);
    const std::string figure = svg.substr(a, svg.find("</textarea>", a) - a);
    EXPECT_NE(figure.find("&lt;?xml version=\"1.0\""), std::string::npos);
    EXPECT_EQ(count(figure, "class=\"leg\""), static_cast<size_t>(kept));
    EXPECT_NE(figure.find("id=\"cut-line\""), std::string::npos);
    EXPECT_NE(figure.find("&gt;116th House, 2 dimensions&lt;"), std::string::npos);
    EXPECT_NE(figure.find("&gt;Democrat (218)&lt;"), std::string::npos);
    const std::string png = browser.dom(page, "?export=png");
    expectNoScriptError(png);
    std::smatch made;
    ASSERT_TRUE(std::regex_search(
        png, made, std::regex(R"re(data-kind="data:image/png;base64" data-bytes="([0-9]+)")re")))
        << "no PNG made";
    EXPECT_GT(std::stol(made[1].str()), 20000);

    const fs::path shot = fs::absolute("report-screenshots") / "report-house-2d.png";
    browser.screenshot(page, "?select=7", shot, 1280, 1120);
    keepScreenshot(shot);
}

// Three dimensions: a chooser for each axis; every point still drawn.
TEST(ReportPage, DimensionChooserAboveTwoDimensions) {
    REQUIRE_CHROMIUM();
    TempDir dir;
    reportOnSenate(dir.path(), "senate109-3d", "senate109-2d");
    Browser browser(dir.path());
    const std::string dom = browser.dom(dir.path() / "report.html", "?select=2");
    expectNoScriptError(dom);
    EXPECT_EQ(count(dom, "class=\"leg\""), 102u);
    EXPECT_NE(dom.find("id=\"dim-x\""), std::string::npos);
    EXPECT_NE(dom.find("id=\"dim-y\""), std::string::npos);
    EXPECT_EQ(count(dom, ">dimension 3</option>"), 2u);
}

// The page's error hook works: a roll call that is not there is an error, and the
// page shows it where the tests above look.
TEST(ReportPage, ScriptErrorIsShown) {
    REQUIRE_CHROMIUM();
    TempDir dir;
    reportOnSenate(dir.path(), "senate109-2d", "senate109-2d");
    const std::string dom = Browser(dir.path()).dom(dir.path() / "report.html", "?select=no-such");
    EXPECT_NE(dom.find("script error: Uncaught Error: no roll call with id no-such"),
              std::string::npos);
    EXPECT_NE(dom.find("data-errors=\"1\""), std::string::npos);
}

// At the table limits (result files written directly; see synthetic_run.hpp):
// 1879 points and a list of 21011 roll calls draw, the last roll call's line
// too, and the page stays under 20 MB.
TEST(ReportPage, TableLimitsRunDraws) {
    REQUIRE_CHROMIUM();
    TempDir dir;
    zelk::testing::writeSyntheticRun(dir.path(), {1879, 21011, 2});
    std::string out;
    ASSERT_EQ(run(quoted(ZELK_BINARY) + " report " + quoted(dir.path().string()) +
                      " --party-columns 7 2>&1",
                  &out),
              0)
        << out;
    const fs::path page = dir.path() / "report.html";
    EXPECT_LT(fs::file_size(page), 20u * 1000 * 1000);
    const std::string dom = Browser(dir.path()).dom(page, "?select=21011");
    expectNoScriptError(dom);
    EXPECT_EQ(count(dom, "class=\"leg\""), 1879u);
    EXPECT_EQ(count(dom, "<option value="), 21011u);
    EXPECT_NE(cutLine(dom).find("data-rollcall=\"21011\""), std::string::npos) << cutLine(dom);
    // The points beyond the unit circle are drawn too, and the page says so.
    EXPECT_NE(dom.find("legislators lie outside the unit circle"), std::string::npos);
}

}  // namespace
}  // namespace zelk::report
