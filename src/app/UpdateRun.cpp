// Console update run.
#include "app/UpdateRun.h"

#include <unistd.h>

#include <iostream>

#include "app/StartupOptions.h"
#include "common/ConsoleHost.h"
#include "common/Text.h"
#include "update/DownloadMXIFile.h"
#include "update/DownloadView.h"

namespace fs = std::filesystem;

namespace {

// Status lines and, per file, how many kilobyte blocks arrived.
class CConsoleDownloadView : public CDownloadView {
  public:
    // The stream is only borrowed; the view never closes it.
    explicit CConsoleDownloadView(std::FILE* stream) : stream_(stream) {}
    ~CConsoleDownloadView() override { EndBlocks(); }

    // A status line also ends the block count of the previous file.
    void StatusChanged(const std::string& text) override {
        EndBlocks();
        std::fprintf(stream_, "korvane: %s\n", text.c_str());
    }
    void ProgressRange(int maximum) override {
        EndBlocks();
        maximum_ = maximum;
        steps_ = 0;
    }
    void ProgressStepped() override {
        ++steps_;
        // Only every 64th block and the last one are printed; for example, a maximum of 150 prints
        // at 64, 128 and 150.
        if (steps_ == maximum_ || steps_ % 64 == 0)
            std::fprintf(stream_, "korvane:   %d of %d KiB blocks\n", steps_, maximum_);
    }

  private:
    void EndBlocks() { maximum_ = steps_ = 0; }

    std::FILE* stream_;
    int maximum_ = 0;
    int steps_ = 0;
};

}  // namespace

SUpdateRunRequest UpdateRunRequest(const fs::path& home, const StartupOptions& options,
                                   const std::string& server, bool yes) {
    std::error_code error;
    SUpdateRunRequest request;
    request.home = home;
    // The error_code overloads do not throw; a path that cannot be resolved comes back empty.
    request.source = fs::absolute(options.updateServerFolder, error);
    request.target = fs::absolute(options.updateLocalFolder, error);
    request.server = server;
    request.yes = yes;
    return request;
}

void InstallSourceTree(CDownloadMXIFile& logic, const SUpdateRunRequest& request) {
    logic.CopyAndInstallTree(request.source, request.home, request.target, true);
    logic.Summary().Show();
}

int UpdateRunStatus(const CDownloadMXIFile& logic) {
    const std::string& status = logic.Status();
    return status == kDownloadComplete || status == kNoUpdates ? 0 : kUpdateRunFailed;
}

int RunUpdateInConsole(const SUpdateRunRequest& request, std::FILE* stream) {
    CConsoleHost host(stream);
    // For the whole run the console host on the same stream answers every message box that the
    // download logic raises.
    CHostScope scope(host);
    CConsoleDownloadView view(stream);
    CDownloadMXIFile logic(request.home, request.server);
    logic.SetView(&view);

    std::fprintf(stream, "korvane: installing %s into %s\n", request.source.c_str(),
                 request.target.c_str());
    // The source tree is installed before the question, whatever the answer turns out to be.
    InstallSourceTree(logic, request);

    if (!request.yes) {
        // Without a terminal on stdin the run cannot ask, so it stops with status 2 unless --yes
        // was given.
        if (!::isatty(STDIN_FILENO)) {
            std::fprintf(stream,
                         "korvane: the web site was not checked: there is no terminal to ask "
                         "\"%s\"; give --yes to check it without asking\n",
                         kUpdateQuestion);
            return kUpdateRunNeedsYes;
        }
        std::fprintf(stream, "%s [y/N] ", kUpdateQuestion);
        std::fflush(stream);
        std::string answer;
        std::getline(std::cin, answer);
        // Only "y" or "yes", in any case and with surrounding spaces trimmed, agrees; an empty
        // answer counts as no and ends with 0.
        const std::string upper = ToUpper(Trim(answer));
        if (upper != "Y" && upper != "YES")
            return 0;
    }
    // The update host is checked only after the user has agreed, so a refusal never reports a
    // missing host.
    if (!logic.WebAvailable()) {
        std::fprintf(stream, "korvane: no update host is set (/X)\n");
        return kUpdateRunFailed;
    }
    logic.SetAutomatic(true);
    logic.AutomaticWeb();
    return UpdateRunStatus(logic);
}
