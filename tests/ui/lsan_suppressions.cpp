// Leaks that LeakSanitizer finds at exit inside the libraries under Qt (fonts, the platform plugin), which
// free what they keep only when the process ends. Only those libraries are named; a leak in our code still
// fails.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libQt6Gui.so\n";
}
