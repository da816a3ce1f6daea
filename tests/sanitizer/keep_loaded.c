/* Preloaded into the sanitizer test runs (scripts/sanitized.sh): shared libraries stay loaded
 * until the process ends. The GL driver and SDL unload what they opened before the leak check
 * runs at exit; an allocation made by an unloaded library is reported with an unknown module and
 * cannot be told apart from ours or suppressed by its library's name. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
