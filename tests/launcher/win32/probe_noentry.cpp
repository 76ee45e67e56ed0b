// A library without the application's entry point.
extern "C" __declspec(dllexport) int something_else() {
  return 0;
}
