// While ciku runs it holds a mark that its installer looks for, so that an
// upgrade or an uninstall does not meet a program in use and leave files
// behind: on Windows a named mutex, which the installer and the uninstaller
// open by the same name. Elsewhere the package manager needs none.
#pragma once

class TRunningMark {
public:
    TRunningMark();
    ~TRunningMark();
    TRunningMark(const TRunningMark&) = delete;
    TRunningMark& operator=(const TRunningMark&) = delete;

private:
    void* handle_ = nullptr;
};
