/* A loadable bundle without the engine's "GetRequest" export. */
__attribute__((visibility("default"))) int NotTheEngine(void) {
  return 1;
}
