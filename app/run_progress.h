#pragma once
// The progress of a run under way: the progress bar (prgBar), through which each search's postings
// move it kBarSteps steps, its text (the rows written so far, then the estimate of the time left),
// and the same progress on the program's taskbar button when the desktop has one.

#include <QString>
#include <QWindow>
#include <chrono>

#include "app/taskbar_progress.h"

class QProgressBar;
class QWidget;

namespace tovaro {

class RunProgress {
public:
    // Creates the bar as a child of `window` at its fixed place, empty and without text.
    explicit RunProgress(QWidget* window);

    QProgressBar* Bar() const { return prgBar; }
    // Connects to the taskbar button of the window `window`; without one the bar alone shows progress.
    void ConnectTaskbar(WId window);

    // A run of `searches` searches begins (more may come in complete mode).
    void Begin(int searches);
    // The bar stands at the start of search `search` of `searches`.
    void Step(int search, int searches);
    // `done` of the search's `total` postings dealt with, `rowsWritten` in the file so far.
    void ShowSearch(int done, int total, int rowsWritten);
    void ShowTimeLeft(std::chrono::seconds left);
    // The text goes (a run starts, or has ended).
    void HideText();
    // The run is over: the bar back at 0, the taskbar button's progress cleared.
    void Clear();

private:
    void SetValue(int value);
    void ShowText();

    QProgressBar* prgBar = nullptr;
    TaskbarProgress taskbar_;
    bool taskbarAvailable_ = false;
    int search_ = 0;      // the running search, from 1
    int rowsWritten_ = 0; // in the running run's file, as last told
    QString timeLeft_;    // the last estimate; empty: none yet
};

} // namespace tovaro
