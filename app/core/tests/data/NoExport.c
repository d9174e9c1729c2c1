/* A real shared object without the engine's exports, for the loading tests. */
int refloom_not_an_engine(void) {
  return 0;
}
