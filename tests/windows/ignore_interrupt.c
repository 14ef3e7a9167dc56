/* Starts a program with Ctrl-C ignored, as a Windows parent can: the child
   inherits the setting. Gives the child's exit code. */
#include <windows.h>

int main(void) {
    /* The command line after this program's own name. */
    wchar_t* line = GetCommandLineW();
    int quoted = 0;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
        if (*line == L'"') quoted = !quoted;
        ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    SetConsoleCtrlHandler(NULL, TRUE);
    STARTUPINFOW start = {sizeof start};
    PROCESS_INFORMATION child;
    if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &start, &child)) return 127;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 127;
    GetExitCodeProcess(child.hProcess, &code);
    return (int)code;
}
