#pragma once
// The main window over a workspace of its own, as the program's main() makes them.
#include "tfrmmain.h"
#include "workspace.h"

#include <memory>

class TSiteManager;
class TSoundPlayer;

namespace testwindow_detail {
struct TWorkspaceHolder {
    std::unique_ptr<TWorkspace> Workspace;
};
}  // namespace testwindow_detail

// The workspace is made before the window and ends after it.
class TTestWindow : private testwindow_detail::TWorkspaceHolder, public TfrmMain {
public:
    TTestWindow(TSiteManager &sites, TSoundPlayer &sounds)
        : TWorkspaceHolder{std::make_unique<TWorkspace>(sites)}, TfrmMain(*Workspace, sounds)
    {
    }
    TWorkspace &Parts() { return *Workspace; }
};
