// The loading program with someone at its message box, for the tests of the
// distribution chain: the same work as KelvaraLoadProgram.exe, and every box
// it shows is appended, a line each, to $ORVEX_SETUP_LOG and answered OK.
// With $ORVEX_SESSION_SHOTS, the box is the desktop's own, pictured into
// that folder as "loader.png" once it shows, and closed with its button.

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <string>

#include "installer/loader/loaderprogram.h"
#include "platform/ui/services.h"
#include "platform/ui/testing.h"
#include "tests/support/programs/session_log.h"

namespace
{

void PictureAndClose(const std::string &shots)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed()) {
        // A person looks again a moment later.
        usleep(2000);
        QueueCall([shots] { PictureAndClose(shots); });
        return;
    }
    std::filesystem::create_directories(shots);
    box->grab().save(QString::fromStdString(shots + "/loader.png"));
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
        ok->click();
}

class LoggedBoxes : public IMessageBoxService
{
public:
    LoggedBoxes() { SetMessageBoxService(this); }
    ~LoggedBoxes() override { SetMessageBoxService(nullptr); }
    int Show(HWND owner, const std::string &text, const std::string &caption, uint32_t flags,
        uint16_t languageId) override
    {
        if (const std::string log = Env("ORVEX_SETUP_LOG"); !log.empty())
            std::ofstream(log, std::ios::app) << caption << ": " << text << "\n";
        const std::string shots = Env("ORVEX_SESSION_SHOTS");
        if (shots.empty())
            return IDOK;
        SetMessageBoxService(nullptr);
        QueueCall([shots] { PictureAndClose(shots); });
        const int answer = MessageBoxExA(owner, text, caption, flags, languageId);
        SetMessageBoxService(this);
        return answer;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // A session that stops moving fails its test instead of holding it up.
    alarm(120);
    LoggedBoxes boxes;
    return LoaderMain(argc, argv);
}
