// The leak checker's defaults for programs that run scenes (swplay and the test programs), in
// the program itself: the checker reads these hooks from the executable, not from the shared
// libraries it loads.
//
// Graphviz keeps its plugin configuration, and fontconfig (which it measures text with) its font
// cache, until the process ends; the leak checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgvc.so\nleak:libcgraph.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libpango\n"
         "leak:libcairo.so\nleak:libgvplugin\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
