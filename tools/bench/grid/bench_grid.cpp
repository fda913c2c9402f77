// The data grid against Qt's QTableView over a QSqlTableModel on the same
// SQLite file, in one run, each side in a child process of its own so that
// its peak memory is its own. Run by hand (QT_QPA_PLATFORM=offscreen works):
//
//     bench_grid [rows] [mouse]     (default 1000000; mouse: only the drag by mouse)
//
// Steps: open the table and paint the first screen; page down, once and
// then twenty times more; jump to the last row and paint it; drag the thumb
// of the vertical scroll bar from the top to the bottom, letting it go at 50
// places, in the rowid's order and again in the order of an index on a text
// column. It prints each time, the peer's, their ratios (ours against the
// aim where there is one) and the peak memory of both, and ours again over a
// tenth of the rows. Ours must reach, at each place, the record the place
// names (record count x place / 200 + 1).
//
// The first screen is one sample per process, and a process's start swings
// with whatever else the machine runs. So the steps up to the page downs run
// in eleven fresh processes per side, the two sides taking turns (which goes
// first alternates), the last of them being the full run; the median of each
// side's eleven stands for it (the page downs' too, each run giving the median
// of its twenty). Every run's figures are printed.
//
// On an X server (under tests/support/under_a_window_manager, which sets
// QT_QPA_PLATFORM=xcb) it also drags the thumb with the mouse through the
// server, in a fresh process right after the first screen: press, moves of a
// few pixels, release, at the same 50 places. A step is one move or the
// release, timed until the grid has handled it and painted.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlTableModel>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/base/Qxcommon.h"
#include "controls/widgets/qxdbgrid.h"
#include "controls/widgets/registration.h"
#include "platform/classes/typinfo.h"
#include "platform/db/dbtables.h"
#include "platform/rtl/sysutils.h"
#include "platform/ui/forms.h"
#include "platform/ui/testing.h"
#include "tests/support/on_the_display.h"
#include "tools/bench/child.h"

namespace fs = std::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// The grid wants one of the library's datasets: a table that publishes
// ControlType is one.
class TBenchTable : public TTable
{
public:
    using TTable::TTable;
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }
    TStrings *ControlType() const { return controlType_.get(); }

private:
    std::unique_ptr<TStringList> controlType_ = std::make_unique<TStringList>();
};
const TMetaClass TBenchTable::Class { "TBenchTable", &TTable::Class };
const TClassRegistrar<TBenchTable> benchTableRegistrar({ TPublish<TBenchTable>::Strings("ControlType", &TBenchTable::ControlType) });

void MakeTable(const std::string &file, int rows)
{
    TDatabase db(nullptr);
    db.SetDatabaseName("bench-grid");
    db.Params()->Add("PATH=" + file);
    db.Execute("CREATE TABLE big (Id INTEGER PRIMARY KEY, Name VARCHAR(30), City VARCHAR(20), Amount FLOAT)");
    db.Execute("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(rows)
        + ") INSERT INTO big SELECT i, printf('N%07d', (i * 7919) % " + std::to_string(rows)
        + "), CASE i % 4 WHEN 0 THEN 'Lima' WHEN 1 THEN 'Quito' WHEN 2 THEN 'Cali' ELSE 'Bogota' END, i * 0.25 FROM c");
    // Names are a shuffle of N0000000 .. N<rows - 1>: the n-th by name is N<n - 1>.
    db.Execute("CREATE INDEX ByName ON big (Name)");
}

// The thumb's 50 places of a drag from the top to the bottom (of 0-200).
constexpr int kDragSteps = 50;
int DragPlace(int step) { return 2 + 4 * step; }

// Page downs after the first, each timed; their median stands for them, as
// a shared machine's pauses fall on one step or another.
constexpr int kNextPageDowns = 20;
constexpr int kFirstScreenRuns = 11; // processes per side that open and page down, the full run among them
double Median(std::vector<double> steps)
{
    std::sort(steps.begin(), steps.end());
    const size_t n = steps.size();
    return n % 2 ? steps[n / 2] : (steps[n / 2 - 1] + steps[n / 2]) / 2;
}

struct TDrag {
    double Median = 0, Slowest = 0;
    int Missed = 0; // places where ours stood on another record than the one named
};

TDrag Summarise(std::vector<double> steps, int missed)
{
    std::sort(steps.begin(), steps.end());
    const double slowest = *std::max_element(steps.begin(), steps.end());
    return { Median(std::move(steps)), slowest, missed };
}

struct TResult {
    double FirstPaint = 0, PageDown = 0, NextPageDown = 0, Last = 0;
    int Shown = 0; // rows on the screen
    long LastId = 0; // what the last row says
    TDrag ById, ByName;
};

// A form filled by a grid over the table "big" of file, opened.
TqxDBGrid *GridForm(TForm *form, const std::string &file, TBenchTable *&table)
{
    form->SetBounds(0, 0, 640, 480);
    table = new TBenchTable(form);
    table->SetDatabaseName(file);
    table->SetTableName("big");
    auto *source = new TDataSource(form);
    source->SetDataSet(table);
    auto *grid = new TqxDBGrid(form);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    table->Open();
    grid->SetDataSource(source);
    return grid;
}

// firstScreen: stop after the page downs.
TResult Ours(const std::string &file, bool firstScreen)
{
    Application->Initialize();
    RegisterControlsWidgetsClasses();
    TResult r;
    auto start = Clock::now();
    auto *form = new TForm(nullptr);
    TBenchTable *table = nullptr;
    TqxDBGrid *grid = GridForm(form, file, table);
    form->Show();
    grid->Repaint();
    ProcessPendingEvents();
    r.FirstPaint = Ms(start);
    r.Shown = grid->DataLink()->RecordCount();

    form->SetActiveControl(grid);
    start = Clock::now();
    PressKey(grid, VK_NEXT);
    grid->Repaint();
    ProcessPendingEvents();
    r.PageDown = Ms(start);
    std::vector<double> next;
    for (int i = 0; i < kNextPageDowns; ++i) {
        start = Clock::now();
        PressKey(grid, VK_NEXT);
        grid->Repaint();
        ProcessPendingEvents();
        next.push_back(Ms(start));
    }
    r.NextPageDown = Median(next);
    if (firstScreen) {
        delete form;
        return r;
    }

    start = Clock::now();
    PressKey(grid, VK_END, 0, { ssCtrl });
    grid->Repaint();
    ProcessPendingEvents();
    r.Last = Ms(start);
    r.LastId = static_cast<long>(table->FieldByName("Id")->AsInteger());

    auto drag = [&](const std::function<bool(int64_t recNo)> &reached) {
        const int64_t count = table->RecordCount();
        std::vector<double> steps;
        int missed = 0;
        for (int i = 0; i < kDragSteps; ++i) {
            start = Clock::now();
            grid->Perform(WM_VSCROLL, MakeLParam(SB_THUMBPOSITION, DragPlace(i)), 0);
            grid->Repaint();
            ProcessPendingEvents();
            steps.push_back(Ms(start));
            missed += !reached(count * DragPlace(i) / 200 + 1);
        }
        return Summarise(steps, missed);
    };
    r.ById = drag([&](int64_t recNo) { return table->FieldByName("Id")->AsInteger() == recNo; });
    table->SetIndexName("ByName");
    r.ByName = drag([&](int64_t recNo) { return table->FieldByName("Name")->AsString() == Format("N%.7d", recNo - 1); });
    delete form;
    return r;
}

TResult Peer(const std::string &file, bool firstScreen)
{
    int argc = 1;
    char name[] = "bench_grid";
    char *argv[] = { name, nullptr };
    QApplication app(argc, argv);
    TResult r;
    auto start = Clock::now();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peer");
        db.setDatabaseName(QString::fromStdString(file));
        if (!db.open()) {
            std::fprintf(stderr, "peer: cannot open the file (is the Qt SQLite driver installed?)\n");
            std::exit(1);
        }
        QSqlTableModel model(nullptr, db);
        model.setTable("big");
        model.select();
        QTableView view;
        view.setModel(&model);
        view.resize(640, 480);
        view.show();
        view.repaint();
        QCoreApplication::processEvents();
        r.FirstPaint = Ms(start);
        r.Shown = view.rowAt(view.viewport()->height() - 1) - view.rowAt(0) + 1;

        start = Clock::now();
        view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        view.repaint();
        QCoreApplication::processEvents();
        r.PageDown = Ms(start);
        std::vector<double> next;
        for (int i = 0; i < kNextPageDowns; ++i) {
            start = Clock::now();
            view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            view.repaint();
            QCoreApplication::processEvents();
            next.push_back(Ms(start));
        }
        r.NextPageDown = Median(next);
        if (firstScreen)
            return r;

        // QSqlTableModel fetches in blocks of 256; reaching the last row
        // means fetching all of them, as its view does when scrolled to the end.
        start = Clock::now();
        while (model.canFetchMore())
            model.fetchMore();
        view.scrollToBottom();
        view.repaint();
        QCoreApplication::processEvents();
        r.Last = Ms(start);
        r.LastId = model.data(model.index(model.rowCount() - 1, 0)).toLongLong();

        // The thumb stands where the model has rows; the view goes there.
        auto drag = [&] {
            QScrollBar *bar = view.verticalScrollBar();
            std::vector<double> steps;
            for (int i = 0; i < kDragSteps; ++i) {
                start = Clock::now();
                bar->setValue(static_cast<int>(int64_t(bar->maximum()) * DragPlace(i) / 200));
                view.repaint();
                QCoreApplication::processEvents();
                steps.push_back(Ms(start));
            }
            return Summarise(steps, 0);
        };
        r.ById = drag();
        model.setSort(1, Qt::AscendingOrder);
        model.select();
        r.ByName = drag();
    }
    QSqlDatabase::removeDatabase("peer");
    return r;
}

struct TMouseDrag {
    double FirstMove = 0, FirstDrop = 0; // the first drag, right after the first screen
    double FirstReached = 0; // from its release until the grid shows the record named
    double MoveMedian = 0, MoveSlowest = 0, DropMedian = 0, DropSlowest = 0;
    int Missed = 0;
};

TMouseDrag OursByMouse(const std::string &file, int64_t count)
{
    Application->Initialize();
    RegisterControlsWidgetsClasses();
    auto *form = new TForm(nullptr);
    TBenchTable *table = nullptr;
    TqxDBGrid *grid = GridForm(form, file, table);
    ShowOnTheDisplay(form);
    form->SetActiveControl(grid);

    TMouseDrag r;
    std::vector<double> moves, drops;
    for (int i = 0; i < kDragSteps; ++i) {
        const TThumbPlace thumb = VerticalThumbOf(grid);
        const int target = thumb.YFor(DragPlace(i));
        XMouseTo(grid, thumb.X(), thumb.Y());
        XButtonDown();
        const int steps = std::max(1, std::abs(target - thumb.Y()) / 6);
        for (int k = 1; k <= steps; ++k) {
            auto start = Clock::now();
            XMouseTo(grid, thumb.X(), thumb.Y() + (target - thumb.Y()) * k / steps);
            moves.push_back(Ms(start));
            if (i == 0)
                r.FirstMove = std::max(r.FirstMove, moves.back());
        }
        auto start = Clock::now();
        XButtonUp();
        drops.push_back(Ms(start));
        // The record named may follow the release, once the count is known.
        const int position = thumb.ToPosition(target);
        const int64_t expected = position <= 0 ? 1 : position >= 200 ? count : count * position / 200 + 1;
        while (table->FieldByName("Id")->AsInteger() != expected && Ms(start) < 5000)
            ProcessPendingEvents();
        if (i == 0)
            r.FirstDrop = drops.back(), r.FirstReached = Ms(start);
        r.Missed += table->FieldByName("Id")->AsInteger() != expected;
    }
    const TDrag m = Summarise(moves, 0), d = Summarise(drops, 0);
    r.MoveMedian = m.Median, r.MoveSlowest = m.Slowest, r.DropMedian = d.Median, r.DropSlowest = d.Slowest;
    delete form;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    fs::path dir = fs::temp_directory_path() / ("bench-grid-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string file = (dir / "bench.db").string(), tenth = (dir / "tenth.db").string();
    CreateDatabaseFile(file);
    CreateDatabaseFile(tenth);
    auto start = Clock::now();
    MakeTable(file, rows);
    MakeTable(tenth, rows / 10);
    std::printf("tables of %d and %d rows made in %.0f ms\n", rows, rows / 10, Ms(start));

    const bool mouseOnly = argc > 2 && std::string(argv[2]) == "mouse";
    if (const char *platform = getenv("QT_QPA_PLATFORM"); platform && std::string(platform) == "xcb") {
        long mousePeak = 0;
        const TMouseDrag m = InChild<TMouseDrag>([&] { return OursByMouse(file, rows); }, mousePeak);
        std::printf("\nthumb dragged with the mouse through the X server, ms a step (ours):\n");
        std::printf("  first drag after the first screen: slowest move %.1f, release %.1f, record shown %.1f after "
                    "the release\n",
            m.FirstMove, m.FirstDrop, m.FirstReached);
        std::printf("  50 drags: move median %.1f, slowest %.1f; release median %.1f, slowest %.1f\n",
            m.MoveMedian, m.MoveSlowest, m.DropMedian, m.DropSlowest);
        std::printf("  at most 16 ms a step: %s; places where the record was not the one named: %d\n",
            std::max(m.MoveSlowest, m.DropSlowest) <= 16 ? "met" : "MISSED", m.Missed);
    }
    if (mouseOnly) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        return 0;
    }
    long oursPeak = 0, peerPeak = 0, tenthPeak = 0, runPeak = 0;
    std::vector<TResult> oursRuns, peerRuns;
    for (int run = 1; run < kFirstScreenRuns; ++run) {
        auto oursRun = [&] { oursRuns.push_back(InChild<TResult>([&] { return Ours(file, true); }, runPeak)); };
        auto peerRun = [&] { peerRuns.push_back(InChild<TResult>([&] { return Peer(file, true); }, runPeak)); };
        if (run % 2)
            oursRun(), peerRun();
        else
            peerRun(), oursRun();
    }
    TResult ours = InChild<TResult>([&] { return Ours(file, false); }, oursPeak);
    TResult peer = InChild<TResult>([&] { return Peer(file, false); }, peerPeak);
    TResult small = InChild<TResult>([&] { return Ours(tenth, false); }, tenthPeak);
    oursRuns.push_back(ours);
    peerRuns.push_back(peer);
    std::printf("\n%-34s %s\n", "each run, ms (ours / peer)", "first paint, first page down, next page down");
    for (int run = 0; run < kFirstScreenRuns; ++run) {
        const TResult &o = oursRuns[run], &p = peerRuns[run];
        std::printf("run %-2d%-28s %6.1f / %-6.1f %6.1f / %-6.1f %6.1f / %.1f\n", run + 1,
            run + 1 == kFirstScreenRuns ? " (the full run)" : "", o.FirstPaint, p.FirstPaint, o.PageDown, p.PageDown,
            o.NextPageDown, p.NextPageDown);
    }
    auto medianOf = [](const std::vector<TResult> &runs, double TResult::*step) {
        std::vector<double> values;
        for (const TResult &r : runs)
            values.push_back(r.*step);
        return Median(std::move(values));
    };

    // aim: the most ours may take against the peer's time (ours/peer), 0 for none.
    auto line = [](const char *step, double a, double b, double aim) {
        const double ratio = b > 0 ? a / b : 0.0;
        std::printf("%-30s %10.1f ms %12.1f ms %10.1fx %9.2fx", step, a, b, a > 0 ? b / a : 0.0, ratio);
        if (aim > 0)
            std::printf("   aim <= %.1fx: %s", aim, ratio <= aim ? "met" : "MISSED");
        std::printf("\n");
    };
    std::printf("\n%-30s %13s %15s %11s %10s\n", "step", "qxDBGrid", "QTableView", "peer/ours", "ours/peer");
    line("open and first paint (median)", medianOf(oursRuns, &TResult::FirstPaint),
        medianOf(peerRuns, &TResult::FirstPaint), 1.1);
    line("first page down (median)", medianOf(oursRuns, &TResult::PageDown), medianOf(peerRuns, &TResult::PageDown),
        2.0);
    line("next page down (median)", medianOf(oursRuns, &TResult::NextPageDown),
        medianOf(peerRuns, &TResult::NextPageDown), 1.0);
    line("jump to the last row", ours.Last, peer.Last, 0);
    line("thumb drag by Id: median step", ours.ById.Median, peer.ById.Median, 0);
    line("thumb drag by Id: slowest step", ours.ById.Slowest, peer.ById.Slowest, 0);
    line("thumb drag by Name: median", ours.ByName.Median, peer.ByName.Median, 0);
    line("thumb drag by Name: slowest", ours.ByName.Slowest, peer.ByName.Slowest, 0);
    std::printf("thumb drag median at most 16 ms: by Id %s, by Name %s\n", ours.ById.Median <= 16 ? "met" : "MISSED",
        ours.ByName.Median <= 16 ? "met" : "MISSED");
    std::printf("thumb places where ours stood on another record than the one named: %d by Id, %d by Name "
                "(%d and %d at %d rows)\n",
        ours.ById.Missed, ours.ByName.Missed, small.ById.Missed, small.ByName.Missed, rows / 10);
    std::printf("rows on screen: ours %d, peer %d; last row id: ours %ld, peer %ld\n", ours.Shown, peer.Shown,
        ours.LastId, peer.LastId);
    std::printf("peak memory: qxDBGrid %ld KiB (%ld KiB at %d rows), QTableView %ld KiB\n", oursPeak, tenthPeak,
        rows / 10, peerPeak);
    std::printf("first paint at %d rows: %.1f ms (ours)\n", rows / 10, small.FirstPaint);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
