// Bounds of the stored-text section in the PE image. A PE linker has no
// __start_/__stop_ symbols; instead it merges the grouped sections
// "lstext$a", "lstext$m" (every stored text) and "lstext$z" into one output
// section "lstext", ordered by the part behind the "$". The two markers here
// therefore stand just before the first and just after the last text.
//
// The begin marker is a NUL byte, so the first text is preceded by a NUL like
// every other (text_unmask only unmasks a text that starts after a NUL); the
// padding the linker puts between the parts is zero as well.

extern "C" {
__attribute__((section("lstext$a"), used)) char __start_lstext[1] = {0};
__attribute__((section("lstext$z"), used)) char __stop_lstext[1] = {0};
}
