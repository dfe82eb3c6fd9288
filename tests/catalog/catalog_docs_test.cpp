// The generated catalogue page: its rows come from the declarations, and the committed
// docs/actions.md matches what `swplay actions --markdown` prints.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/builtin_catalog.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "player/core/catalog_markdown.hpp"

namespace swkit::test {
namespace {

// Each visible field covers a different way for a default to print: cleared, a literal, none,
// null, a quoted string or empty. A change to a field, to reset() or to describe() must be matched
// in the expected text of RowsFollowTheDeclaration.
class Sample final : public StateAction {
public:
  static constexpr const char* kTypeName = "Sample";
  OwnerDefault target;
  // Differs on purpose from the 2.5 set in reset(). The expected row shows `2.5`, so the test
  // proves that the default column reflects the state after reset() and not this initializer.
  FloatVar speed = FloatVar::constant(1);
  Vector3Var offset;
  SceneObjectVar source;
  SceneObjectVar unset;
  std::string label;
  StateEvent done;
  int secret = 3;
  void reset() override {
    target.clear();
    speed = FloatVar::constant(2.5f);
    offset = Vector3Var::none();
    source.makeConstant(Ref<SceneObject>());  // a constant holding no object, not a cleared slot
    // Prints as "cleared", whereas the constant without an object on the line above prints as
    // `null`; the two rows keep these states distinct.
    unset.makeCleared();
    label = "x";
  }
  static void describe(Describe<Sample>& d) {
    d.category("Samples").description("Does a sample thing.").sends({"SAMPLE / DONE", "AGAIN"});
    // The check reports no problem, because its presence alone is what produces the "Has a
    // configuration check" sentence.
    d.check([](const Sample&) { return std::string(); });
    d.param("target", &Sample::target).required().mustCarry("Marker").tooltip("The object");
    // The bar in the tooltip has to come out as \| in the page, since a bare one would end the
    // table cell early.
    d.param("speed", &Sample::speed).tooltip("Metres | second");
    d.param("offset", &Sample::offset);
    d.param("source", &Sample::source);
    d.param("unset", &Sample::unset);
    d.param("label", &Sample::label);
    d.param("done", &Sample::done);
    d.param("secret", &Sample::secret).hidden();
  }
};

TEST(ActionCatalogue, RowsFollowTheDeclaration) {
  Catalog c;
  c.addAction<Sample>();
  std::string md = catalogMarkdown(c);
  EXPECT_NE(md.find("- Samples: Sample\n"), std::string::npos) << md;
  // One search covers the heading, the sentences and the rows together, so their order, blank
  // lines and spacing must match too.
  EXPECT_NE(md.find("### Samples\n\n#### Sample\n\nDoes a sample thing.\n\n"
                    "Has a configuration check (`swplay check` reports what it finds).\n\n"
                    "Sends the events `SAMPLE / DONE`, `AGAIN`.\n\n"
                    "| Parameter | Kind | Default on reset | Required | Must carry | Tooltip |\n"
                    "|---|---|---|---|---|---|\n"
                    "| `target` | OwnerDefault | cleared | yes | Marker | The object |\n"
                    "| `speed` | FloatVar | `2.5` |  |  | Metres \\| second |\n"
                    "| `offset` | Vector3Var | none |  |  |  |\n"
                    "| `source` | SceneObjectVar | `null` |  |  |  |\n"
                    "| `unset` | SceneObjectVar | cleared |  |  |  |\n"
                    "| `label` | string | `\"x\"` |  |  |  |\n"
                    "| `done` | StateEvent | empty |  |  |  |\n"),
            std::string::npos)
      << md;
  // The search spans the whole page, so a built-in entry containing this word would fail the test
  // as well.
  EXPECT_EQ(md.find("secret"), std::string::npos) << "hidden fields are internal state";
  // The runtime's own actions and the machine component are part of every catalogue.
  EXPECT_NE(md.find("| `time` | FloatVar | `1` | yes |  | Seconds to wait |\n"), std::string::npos);
  EXPECT_NE(md.find("#### StateMachine\n"), std::string::npos);
}

TEST(ActionCatalogue, CommittedPageIsCurrent) {
  const char* src = std::getenv("SWKIT_SOURCE_DIR");
  ASSERT_NE(src, nullptr) << "run through CTest, which sets SWKIT_SOURCE_DIR";
  std::filesystem::path page = std::filesystem::path(src) / "docs" / "actions.md";
  std::ifstream in(page, std::ios::binary);
  std::stringstream committed;
  committed << in.rdbuf();
  std::string generated = catalogMarkdown(builtinCatalog());
  if (committed.str() == generated) return;
  // Name the first line that differs rather than printing two whole pages.
  std::istringstream a(committed.str()), b(generated);
  std::string la, lb;
  int line = 1;
  // Ends at the first mismatch or when either page runs out. Pages that differ only in a final
  // newline yield equal lines, so both sides then show "(end)".
  while (true) {
    // Both reads happen on every pass, which keeps the two streams on the same line number.
    bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
    if (!ga || !gb || la != lb) {
      ADD_FAILURE() << page << " is out of date; regenerate it with\n"
                    << "  build/dev/player/swplay actions --markdown > docs/actions.md\n"
                    << "first difference at line " << line << ":\n  committed: " << (ga ? la : "(end)")
                    << "\n  generated: " << (gb ? lb : "(end)");
      return;
    }
    ++line;
  }
}

}  // namespace
}  // namespace swkit::test
