// The windows that follow the work: the copy-progress window as a real
// installation feeds it from its archive and a download, its Cancel with and
// without the install's abort question, and the stacked status box.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "installer/dialogs/dlgcmp_CopyFile.h"
#include "installer/dialogs/dlgcmp_InstallStatus.h"
#include "installer/dialogs/ordlg_CopyFile.h"
#include "installer/dialogs/ordlg_InstallStatus.h"
#include "installer/engine/cmp_TNetInstallLocation/cmp_TNetInstallLocation.h"
#include "installer/engine/exceptions/exceptions_Kelvara.h"
#include "installer/engine/routines/routines_Strings.h"
#include "platform/rtl/pathmap.h"
#include "platform/system/machine.h"
#include "platform/system/windows.h"
#include "tests/installer/dialogs/wizard_support.h"
#include "tests/support/loopback_server.h"

namespace fs = std::filesystem;
using namespace wizard_test;
using ::testing::ElementsAre;

namespace
{

// Hears the install's broadcasts after the during-copy manager and writes
// down what the copy window shows at that moment, next to what was reported.
class TCopyWatcher : public TInstallObject
{
public:
    explicit TCopyWatcher(TComponent *owner)
        : TInstallObject(owner)
    {
    }
    int RegisteredType() const override { return rtDialog; }
    // Runs for each broadcast the install sends to this object. A status report becomes a pair of
    // entries: one read from the copy window and one built from the report. An operation end bumps
    // a counter. The window is read after the manager has applied the report, so a matching pair
    // means the window took that report.
    void DoInstallEvent(TObject *, int code, TObject *po) override
    {
        // File reports and download reports are recorded alike. Any other code apart from an
        // operation end is ignored.
        if (code == ieFileStatus || code == ieDownloadStatus) {
            TCopyFileForm *form = Form();
            // Reports that arrive before the window opens or after it closes leave both lists
            // untouched. So Shown and Reported always keep the same length.
            if (!form)
                return;
            // A snapshot of both bars, the file caption, the transfer picture and the window's
            // visibility, in the field order of Seen.
            Seen shown { form->ProgressBar1->Position(), form->ProgressBar2->Position(),
                form->lblCopyingFile->Caption(), form->TransferBitmap->Visible(), form->Visible() };
            // Stays at its defaults (-1, -1, empty, hidden, invisible) when the parameter is of
            // neither type. Such a report then shows up as a mismatch instead of being dropped.
            Seen reported;
            // A file report expects its own two percentages and name, the transfer picture hidden
            // and the window visible. A download report has no total of its own, so its expected
            // total is copied from the window and cannot differ. Its pair checks only the download
            // percentage, the name and the transfer picture.
            if (auto *file = dynamic_cast<TFileStatusParameter *>(po))
                reported = { file->FilePercent, file->TotalPercent, file->FileName, false, true };
            else if (auto *download = dynamic_cast<TDownloadStatusParameter *>(po))
                reported = { download->Percent, shown.Total, download->FileName, true, true };
            // Pushed in step, so index i of Shown and of Reported describe the same broadcast.
            Shown.push_back(shown);
            Reported.push_back(reported);
            // The test's hook runs after the snapshot is stored. A Cancel clicked from it cannot
            // change the entry just recorded.
            if (OnReport)
                OnReport(form);
        } else if (code == ieOperationEnded) {
            // Counted separately from the reports; the first test expects at least one.
            ++Ended;
        }
    }
    // The first copy window the manager holds now. It is null when no manager is set or the
    // manager holds none, and reports are recorded only while it is non-null.
    TCopyFileForm *Form() const
    {
        return Manager && Manager->DuringCopyFormCount() > 0
            ? dynamic_cast<TCopyFileForm *>(Manager->DuringCopyForms(0))
            : nullptr;
    }

    // One moment of the copy window, or what a report says that moment should look like. The
    // defaulted == compares all five fields.
    struct Seen {
        // -1 in either percentage marks a value never filled in.
        int File = -1;
        int Total = -1;
        std::string Name;
        bool Transfer = false;
        bool Visible = false;
        bool operator==(const Seen &) const = default;
    };
    // Set by the fixture after construction. Until then Form returns null and nothing is recorded.
    TDialogManager *Manager = nullptr;
    std::vector<Seen> Shown;
    std::vector<Seen> Reported;
    int Ended = 0;
    // Optional hook, called with the window after each recorded report. The tests use it to click
    // Cancel or take a picture mid-copy.
    std::function<void(TCopyFileForm *)> OnReport;
};

// Bytes that do not compress, so that the archive holds them in many blocks.
std::string Noise(size_t size, uint32_t seed)
{
    // Each byte is the top eight bits of the seed after one multiply-and-add step. The same size
    // and seed always give the same bytes, so a test can rebuild the expected file contents.
    std::string bytes(size, '\0');
    for (char &c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

void Put(const std::string &hostPath, const std::string &bytes)
{
    // Missing parent folders are made first, because the stream alone cannot open a file in a
    // folder that does not exist.
    fs::create_directories(fs::path(hostPath).parent_path());
    // Truncates an existing file, so a second write replaces the contents and does not append.
    std::ofstream(hostPath, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Slurp(const std::string &hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    // Reads the whole file as raw bytes. A missing file reads as an empty string, so a comparison
    // with expected content fails instead of throwing.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CopyProgress : public Wizard
{
protected:
    void SetUp() override
    {
        // The served tree sits beside the wizard's root and is emptied first. A file left from an
        // earlier run therefore cannot be served in place of this build's.
        Wizard::SetUp();
        served_ = root_ + "-served";
        fs::remove_all(served_);
        fs::create_directories(served_ + "/dist");
        // The server's root is the served tree. Build later places the network archive and its
        // list under the dist folder, matching the Directory that Product gives the network
        // location.
        server_ = std::make_unique<LoopbackServer>(
            LoopbackScript("http_server.py"), std::vector<std::string> { "--root", served_ });
        // Two large noise files and a short text with a non-ASCII letter. DATOS.BIN is the one
        // Product marks for the network. TABULO.EXE is large enough that its copy is reported part
        // way.
        Put(MapPath("C:\\src\\TABULO.EXE"), Noise(300000, 1));
        Put(MapPath("C:\\src\\LEAME.TXT"), "léame");
        Put(MapPath("C:\\src\\DATOS.BIN"), Noise(120000, 2));
    }
    void TearDown() override
    {
        // A cancel leaves the flags up for the rest of the program, which here goes on.
        NetDownloadAbort = false;
        // Only an archive that exists is reset; SharedArchive may return null.
        if (TKvraCompress *archive = SharedArchive())
            archive->SetAbort(false);
        Wizard::TearDown();
    }

    std::string Product(const std::string &dialogs) const
    {
        // Text for one file object, named after the file up to its first dot: TABULO.EXE gives
        // object TABULO. A name without a dot keeps its whole name, since find returns npos and
        // substr then takes everything.
        auto file = [](const std::string &name, const std::string &extra) {
            return "  object " + name.substr(0, name.find('.'))
                + ": TInstallFile\n    ArchiveFileType = psContainerArchiveFile\n    Container = Install1\n"
                  "    DestDirType = psContainerDestDir\n    DestName = '"
                + name + "'\n    FileName = '" + name + "'\n    IncludeFromDir = 'C:\\src'\n" + extra + "  end\n";
        };
        // The install points at a network location with the loopback server's address and its dist
        // folder. Only DATOS.BIN carries Net and that location, so it alone comes from the server.
        // The caller's dialog objects are placed before the outer end.
        return "object SetupForm: TSetupForm\n"
               "  object Install1: TInstall\n"
               "    DestDir = '\\ORVEX'\n"
               "    DestDirType = psProgramFiles\n"
               "    DistributeType = dtTraditionalNet\n"
               "    Information.ProductName = 'Tabulo'\n"
               "    NetLocation = NetLocation1\n"
               "    RunAutomatic = False\n"
               "  end\n"
            + TranslatorResource()
            + "  object NetLocation1: TNetInstallLocation\n"
              "    LoginInformation.Hostname = '"
            + server_->Address()
            + "'\n    LoginInformation.Protocol = ipHTTP\n    LoginInformation.Directory = 'dist'\n  end\n"
            + file("TABULO.EXE", "") + file("LEAME.TXT", "")
            + file("DATOS.BIN", "    Net = True\n    NetLocation = NetLocation1\n") + dialogs + "end\n";
    }

    // The distribution, built here and moved onto a fresh machine, with the
    // network file's archive where the server serves it.
    void Build()
    {
        {
            // Loaded in its own scope so the build's form is gone before the machine is swapped.
            auto form = LoadForm(Product(""));
            auto *install = static_cast<TCustomInstall *>(form->FindComponent("Install1"));
            install->Compress({ coBuildMarker });
            install->SetArchiveFileType(nullptr);
            install->SetArchiveFile("C:\\build\\files.1");
            // Writing the remote list leaves the network file's archive DATOS.1 and filelist.lst
            // in a build folder named from the filtered server address. Both are then copied to
            // where the server serves them.
            install->WriteRemoteFileList();
            const std::string remote = MapPath("C:\\build\\" + FilterFileName(server_->Address()) + "\\dist");
            fs::copy_file(remote + "/DATOS.1", served_ + "/dist/DATOS.1");
            fs::copy_file(remote + "/filelist.lst", served_ + "/dist/filelist.lst");
        }
        // The build's host path is taken before OpenMachine, because afterwards the same Windows
        // path maps into the fresh machine's tree. The two MapPath calls below therefore name
        // different places.
        const std::string build = MapPath("C:\\build");
        OpenMachine(root_ + "-target");
        fs::create_directories(MapPath("C:\\build"));
        // The whole build folder lands on the target at the same C:\build path the archive was
        // named with.
        fs::copy(build, MapPath("C:\\build"), fs::copy_options::recursive);
    }

    // The installation with the copy window's component and a watcher;
    // answers "ok", "abort" or the error.
    std::string Install(const std::function<void(TCustomInstall *)> &prepare = {})
    {
        // The copy window comes from a during-copy dialog manager plus a copy file dialog, both
        // contained by the install.
        form_ = LoadForm(Product("  object CopyManager: TDialogManager\n    Container = Install1\n"
                                 "    ManagerType = dmDuringCopyFiles\n  end\n"
                                 "  object CopyFileDlg1: TCopyFileDlg\n    Container = Install1\n  end\n"));
        install_ = static_cast<TCustomInstall *>(form_->FindComponent("Install1"));
        // Owned by the loaded form, so it is freed with form_. The fixture's raw pointer stays
        // valid until form_ is reset or replaced.
        watcher_ = new TCopyWatcher(form_.get());
        // Contained by the install, so it hears the install's broadcasts.
        watcher_->SetContainer(install_);
        watcher_->Manager = static_cast<TDialogManager *>(form_->FindComponent("CopyManager"));
        // Runs after the watcher is wired and before Process, so a test can set handlers on both
        // the install and the watcher.
        if (prepare)
            prepare(install_);
        // A user abort answers "abort" and any other Exception its message. Each test then
        // compares one string whatever the outcome.
        try {
            install_->Process();
            return "ok";
        } catch (const EAIUserAbort &) {
            return "abort";
        } catch (const Exception &e) {
            return e.Message();
        }
    }

    // Whether a copy window is still on the screen.
    static bool CopyWindowShown()
    {
        // Looks at every form on the screen, not only the manager's. A copy window left visible by
        // any path is caught.
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (dynamic_cast<TCopyFileForm *>(Screen->Forms(i)) && Screen->Forms(i)->Visible())
                return true;
        return false;
    }

    std::string served_;
    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<TSetupForm> form_;
    TCustomInstall *install_ = nullptr;
    TCopyWatcher *watcher_ = nullptr;
};

TEST_F(CopyProgress, TheWindowShowsWhatTheArchiveAndTheDownloadReport)
{
    Build();
    // The streamed text is built only when the check fails, so Last is not read from an empty list
    // on success.
    ASSERT_EQ(Install(), "ok");
    EXPECT_EQ(boxes_.Count(), 0) << boxes_.Last().Text;
    // Both files come back byte for byte: DATOS.BIN through the download from the server,
    // TABULO.EXE from the local archive.
    EXPECT_EQ(Slurp(MapPath("C:\\Program Files\\ORVEX\\DATOS.BIN")), Noise(120000, 2));
    EXPECT_EQ(Slurp(MapPath("C:\\Program Files\\ORVEX\\TABULO.EXE")), Noise(300000, 1));

    const auto &shown = watcher_->Shown;
    ASSERT_GT(shown.size(), 4u);
    // Each window snapshot must equal the report that caused it. The index is printed to locate
    // the first that differs.
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], watcher_->Reported[i]) << "report " << i;

    // The archive's files, then the network file's download with the
    // transfer picture.
    std::vector<std::string> files;
    // Runs of the same name collapse to one entry, and download entries get a " (red)" tag. The
    // sequence TABULO.EXE, TABULO.EXE, LEAME.TXT, then a download gives three entries.
    for (const auto &s : shown)
        if (files.empty() || files.back() != s.Name + (s.Transfer ? " (red)" : ""))
            files.push_back(s.Name + (s.Transfer ? " (red)" : ""));
    // Only the presence of some download is checked, not the name the download reports.
    EXPECT_THAT(files, ::testing::Contains(::testing::HasSubstr("(red)")));
    EXPECT_THAT(files, ::testing::Contains("TABULO.EXE"));
    EXPECT_THAT(files, ::testing::Contains("LEAME.TXT"));

    // Percentages climb to 100 per file, and the total never goes back.
    int lastTotal = 0;
    bool wholeFile = false;
    // Only archive reports move lastTotal, since a download report's total is taken from the
    // window and says nothing new.
    for (const auto &s : shown) {
        if (!s.Transfer) {
            EXPECT_GE(s.Total, lastTotal);
            lastTotal = s.Total;
        }
        EXPECT_GE(s.File, 0);
        EXPECT_LE(s.File, 100);
        // TABULO.EXE must reach 100 in some report, showing that its file bar completes.
        wholeFile = wholeFile || (s.Name == "TABULO.EXE" && s.File == 100);
    }
    EXPECT_TRUE(wholeFile);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
        [](const auto &s) { return s.Name == "TABULO.EXE" && s.File > 0 && s.File < 100; }))
        << "a large file is reported on its way, not only at its end";
    EXPECT_TRUE(std::any_of(
        shown.begin(), shown.end(), [](const auto &s) { return s.Transfer && s.File > 0 && s.File < 100; }))
        << "the download too";
    // The last archive report leaves the total at 100.
    EXPECT_EQ(lastTotal, 100);
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](const auto &s) { return s.Visible; }));

    // The end of copying closes the window; the next run's report opens a fresh one.
    EXPECT_GE(watcher_->Ended, 1);
    EXPECT_EQ(watcher_->Manager->DuringCopyFormCount(), 0);
}

TEST_F(CopyProgress, TheWindowSitsAtTheBottomInSpanish)
{
    Build();
    std::vector<std::string> seen;
    TRect bounds;
    // The old picture is removed first, so a positive save result below belongs to this run.
    const std::string path = std::string(ORVEX_BINARY_DIR) + "/screenshots/wizard/copy_progress.png";
    fs::remove(path);
    ASSERT_EQ(Install([&](TCustomInstall *) {
        watcher_->OnReport = [&](TCopyFileForm *form) {
            // Captures once: at the first TABULO.EXE report whose file bar is at 40 or more, while
            // the window is open mid-copy.
            if (!seen.empty() || form->lblCopyingFile->Caption() != "TABULO.EXE" || form->ProgressBar1->Position() < 40)
                return;
            bounds = form->BoundsRect();
            seen.push_back(form->Caption());
            seen.push_back(form->lblCopyFileHeader->Caption() + " | " + form->Label1->Caption() + " | "
                + form->Label2->Caption() + " | " + form->CancelBtn->Caption());
            EXPECT_GT(SaveScreenshot(form, path), 0);
        };
    }),
        "ok");
    EXPECT_THAT(seen,
        ElementsAre("Copiando los archivos de instalación",
            "Procesando | Progreso del archivo | Progreso total | Cancelar"));
    // The window is 474 by 146, centred across and placed at the bottom. With the 1024 by 768 used
    // here, the left is nearbyint(512 - 237) = 275. The top is 768, less the caption height, the
    // window's height and 30.
    EXPECT_EQ(bounds.Width(), 474);
    EXPECT_EQ(bounds.Height(), 146);
    EXPECT_EQ(bounds.Left, static_cast<int>(std::nearbyint(1024 * 0.5 - 474 * 0.5)));
    EXPECT_EQ(bounds.Top, 768 - GetSystemMetrics(SM_CYCAPTION) - 146 - 30);
}

TEST_F(CopyProgress, CancelStopsTheCopyWhenTheInstallAgrees)
{
    Build();
    int clicks = 0;
    EXPECT_EQ(Install([&](TCustomInstall *) {
        watcher_->OnReport = [&](TCopyFileForm *form) {
            // Cancels once, on the first TABULO.EXE report; afterwards clicks is 1 and the
            // condition stays false.
            if (clicks == 0 && form->lblCopyingFile->Caption() == "TABULO.EXE") {
                ++clicks;
                ClickControl(form->CancelBtn);
            }
        };
    }),
        "abort");
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(CopyWindowShown()) << "the copy stopped, its window stays";
    // LEAME.TXT, a later file, is never written once the copy is cancelled.
    EXPECT_FALSE(fs::exists(MapPath("C:\\Program Files\\ORVEX\\LEAME.TXT"))) << "nothing after the cancel";
    // Without an OnUserAbort handler, Cancel stops the copy with no question box.
    EXPECT_EQ(boxes_.Count(), 0) << "no question without an abort handler";
}

TEST_F(CopyProgress, CancelAsksTheInstallAndARefusalCopiesOn)
{
    Build();
    std::vector<std::string> asked;
    EXPECT_EQ(Install([&](TCustomInstall *install) {
        // The handler is asked and answers to go on; asked records each question.
        install->OnUserAbort = [&](TCustomInstall *, bool &quit) {
            asked.push_back("asked");
            quit = false;
        };
        watcher_->OnReport = [&](TCopyFileForm *form) {
            // Space on the Cancel button is the keyboard route to it. Once asked holds an entry,
            // no further key is sent, so exactly one question follows.
            if (asked.empty() && form->lblCopyingFile->Caption() == "TABULO.EXE")
                PressKey(form->CancelBtn, VK_SPACE, U' ');
        };
    }),
        "ok");
    EXPECT_THAT(asked, ElementsAre("asked"));
    // A refusal must leave both the download's and the archive's abort flags down.
    EXPECT_FALSE(NetDownloadAbort);
    EXPECT_FALSE(SharedArchive()->Abort());
    // The later file is copied whole, its accented text intact.
    EXPECT_EQ(Slurp(MapPath("C:\\Program Files\\ORVEX\\LEAME.TXT")), "léame");
}

TEST_F(CopyProgress, CancelDuringTheDownloadStopsIt)
{
    Build();
    bool clicked = false;
    EXPECT_EQ(Install([&](TCustomInstall *install) {
        // This handler always agrees to quit.
        install->OnUserAbort = [](TCustomInstall *, bool &quit) { quit = true; };
        watcher_->OnReport = [&](TCopyFileForm *form) {
            // A visible transfer picture marks a download report, so the cancel falls inside the
            // download.
            if (!clicked && form->TransferBitmap->Visible()) {
                clicked = true;
                ClickControl(form->CancelBtn);
            }
        };
    }),
        "abort");
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(CopyWindowShown()) << "the download stopped, its window stays";
    // The network file is never written, while TABULO.EXE, copied before the download began,
    // stays.
    EXPECT_FALSE(fs::exists(MapPath("C:\\Program Files\\ORVEX\\DATOS.BIN")));
    EXPECT_TRUE(fs::exists(MapPath("C:\\Program Files\\ORVEX\\TABULO.EXE"))) << "copied before the download";
}

// ---- The window fed by hand ----------------------------------------------------------------

TEST(CopyFileForm, ADownloadAfterAFileSwitchesThePictureAndKeepsTheTotal)
{
    // The unique_ptr owns the form made for Application, so it is freed when the test ends.
    auto made = std::unique_ptr<TCustomForm>(NewForm<TCopyFileForm>(Application));
    auto *form = static_cast<TCopyFileForm *>(made.get());
    // A fresh window shows the English texts, a placeholder file name and a fixed client size.
    // Both pictures are loaded, but only the archive one is visible.
    EXPECT_EQ(form->Caption(), "Copying installation files");
    EXPECT_EQ(form->lblCopyingFile->Caption(), "---");
    EXPECT_EQ(form->lblCopyFileHeader->Caption(), "Processing");
    EXPECT_EQ(form->Label1->Caption() + "|" + form->Label2->Caption(), "File progress|Total progress");
    EXPECT_EQ(form->ClientWidth(), 466);
    EXPECT_EQ(form->ClientHeight(), 119);
    EXPECT_FALSE(form->TransferBitmap->Visible());
    EXPECT_FALSE(form->UnZipImage->Picture()->Graphic()->Empty());
    EXPECT_FALSE(form->TransferBitmap->Picture()->Graphic()->Empty());

    TFileStatusParameter file;
    file.FileName = "TABULO.EXE";
    file.FilePercent = 40;
    file.TotalPercent = 25;
    // A file report sets the total to 25. The download then moves only the file bar and the name
    // and switches to the transfer picture, so the total stays 25.
    form->Update(&file, nullptr);
    TDownloadStatusParameter download;
    download.FileName = "DATOS.1";
    download.Percent = 70;
    form->Update(nullptr, &download);
    EXPECT_TRUE(form->TransferBitmap->Visible());
    EXPECT_EQ(form->ProgressBar1->Position(), 70);
    EXPECT_EQ(form->ProgressBar2->Position(), 25);
    EXPECT_EQ(form->lblCopyingFile->Caption(), "DATOS.1");

    // A report out of range (sizes that lie) stays within the bars.
    file.FilePercent = 250;
    // Clamped to the bars' range: 250 shows as 100 and -4 as 0. A file report also hides the
    // transfer picture again.
    file.TotalPercent = -4;
    form->Update(&file, nullptr);
    EXPECT_FALSE(form->TransferBitmap->Visible());
    EXPECT_EQ(form->ProgressBar1->Position(), 100);
    EXPECT_EQ(form->ProgressBar2->Position(), 0);
    // An update with neither report changes nothing, so the last file name stays.
    form->Update(nullptr, nullptr);
    EXPECT_EQ(form->lblCopyingFile->Caption(), "TABULO.EXE");
}

// ---- The status box -------------------------------------------------------------------------

class StatusBox : public Wizard
{
protected:
    void SetUp() override
    {
        Wizard::SetUp();
        // Only an install and the status dialog, so the tests drive the status stack directly
        // through the install.
        form_ = LoadForm("object SetupForm: TSetupForm\n"
                         "  object Install1: TInstall\n    RunAutomatic = False\n  end\n"
            + TranslatorResource()
            + "  object Status: TInstallStatusDlg\n    Container = Install1\n  end\n"
              "end\n");
        install_ = static_cast<TCustomInstall *>(form_->FindComponent("Install1"));
        status_ = static_cast<TInstallStatusDlg *>(form_->FindComponent("Status"));
    }
    std::string Shown() const
    {
        // Reads "hidden" when no box exists yet or it is not visible; otherwise it reads the text
        // on show.
        TInstallStatusForm *box = status_->StatusForm();
        if (!box || !box->Visible())
            return "hidden";
        return box->lblMessage->Caption();
    }

    std::unique_ptr<TSetupForm> form_;
    TCustomInstall *install_ = nullptr;
    TInstallStatusDlg *status_ = nullptr;
};

TEST_F(StatusBox, TextsStackAndTheLastPopHidesTheBox)
{
    std::vector<std::string> seen;
    // The second text covers the first, and each pop shows the one below. The English text appears
    // in Spanish through the translator resource, while the Spanish one shows as given. A pop on
    // an empty stack leaves the count at 0.
    install_->ShowStatusMessage("Reading file information...");
    seen.push_back(Shown());
    install_->ShowStatusMessage("Copiando TABULO.EXE");
    seen.push_back(Shown());
    install_->ClearStatusMessage();
    seen.push_back(Shown());
    install_->ClearStatusMessage();
    seen.push_back(Shown());
    install_->ClearStatusMessage();
    seen.push_back(Shown() + " " + std::to_string(status_->TextCount()));
    EXPECT_THAT(seen,
        ElementsAre("Leyendo la información de los archivos...", "Copiando TABULO.EXE",
            "Leyendo la información de los archivos...", "hidden", "hidden 0"));
}

TEST_F(StatusBox, APopWithNothingShownOnlyHides)
{
    // A pop before any text makes no box at all.
    install_->ClearStatusMessage();
    EXPECT_EQ(status_->StatusForm(), nullptr);
    EXPECT_EQ(Shown(), "hidden");
}

TEST_F(StatusBox, TheBoxTakesTheWidthOfItsTextAndStaysCentred)
{
    install_->ShowStatusMessage("Corto");
    TInstallStatusForm *box = status_->StatusForm();
    ASSERT_NE(box, nullptr);
    // A short text gives a baseline width. The long one must then widen the box and stay on one
    // line.
    const int shortWidth = box->Width();
    const std::string longText = "Registrando los componentes compartidos del sistema en la carpeta de Windows";
    install_->ShowStatusMessage(longText);
    EXPECT_GT(box->Width(), shortWidth);
    EXPECT_FALSE(box->lblMessage->WordWrap());
    EXPECT_EQ(box->lblMessage->Caption(), longText);
    // The label's right edge, with the panel's offset, reaches within 30 pixels of the box's right
    // side.
    EXPECT_GE(box->lblMessage->Left() + box->lblMessage->Width() + box->pnlMessage->Left(), box->Width() - 30)
        << "one line, filling the box";
    // The box is centred on x 512, and its label centred vertically, each within one pixel of
    // rounding.
    EXPECT_LE(std::abs(box->Left() + box->Width() / 2 - 512), 1);
    EXPECT_LE(std::abs(box->lblMessage->Top() + box->lblMessage->Height() / 2 - box->ClientHeight() / 2), 1);

    const std::string path = std::string(ORVEX_BINARY_DIR) + "/screenshots/wizard/status.png";
    fs::remove(path);
    // The picture shows the translated short text pushed on top of the long one.
    install_->ShowStatusMessage("Reading file information...");
    EXPECT_GT(SaveScreenshot(box, path), 0);
}

// The application frees the box among its forms when it ends, which can be
// before the configuration's form goes with the box's component.
TEST_F(StatusBox, TheBoxFreedByTheApplicationIsForgotten)
{
    install_->ShowStatusMessage("Reading file information...");
    ASSERT_NE(status_->StatusForm(), nullptr);
    // Freed directly, as the application does at its end. The component must notice and drop both
    // its pointers.
    delete status_->StatusForm();
    EXPECT_EQ(status_->StatusForm(), nullptr);
    EXPECT_EQ(status_->Form(), nullptr);
    // The next text makes a new box instead of reaching for the freed one.
    install_->ShowStatusMessage("Copiando TABULO.EXE");
    EXPECT_EQ(Shown(), "Copiando TABULO.EXE") << "a new box for the next text";
    // The configuration form is freed inside the test, so the status component's teardown runs
    // after its box was already deleted.
    form_.reset();
}

TEST_F(StatusBox, AStatusWithoutItsMessageIsRefused)
{
    try {
        // A show-status event needs a TMessageParameter. Null and a parameter of another type each
        // raise with their own message.
        status_->DoInstallEvent(install_, ieShowStatus, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Status got a nil PO parameter");
    }
    TDiskParameter wrong;
    try {
        status_->DoInstallEvent(install_, ieShowStatus, &wrong);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "The PO object passed to Status is not a TMessageParameter object");
    }
    // Neither refused event pushed a text.
    EXPECT_EQ(status_->TextCount(), 0);
}

} // namespace
