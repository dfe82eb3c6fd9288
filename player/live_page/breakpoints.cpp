/*
 * Turns the texts of breakpoints into resolved conditions and tests them once a frame. add()
 * parses a text into a Break that holds indexes and pointers, so that checkAll() compares numbers
 * and values instead of parsing again. Two memories keep one occurrence from stopping the run
 * twice: checked_ marks how far the timeline has been read, and wasTrue holds the last result of a
 * variable's condition. varMet() serves both add(), for the starting value of wasTrue, and
 * checkAll(), for the later ones.
 */
#include "player/live_page/breakpoints.hpp"

#include <charconv>

namespace swkit::live_page {

namespace {

// Strips spaces and tabs at both ends; a blank text gives an empty one. For " a b " the ends are 1
// and 3, so substr(1, 3) gives "a b".
std::string trim(std::string s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

}  // namespace

// Two passes, so that a source name found anywhere wins over an object path found earlier in the
// list. Within a pass the lowest index wins; -1 means no match.
int Breakpoints::resolveMachine(const std::string& path) const {
  for (size_t k = 0; k < recorder_.machineCount(); ++k)
    if (const StateMachine* m = recorder_.machine(static_cast<long long>(k)); m && m->sourceName() == path)
      return static_cast<int>(k);
  for (size_t k = 0; k < recorder_.machineCount(); ++k)
    if (const StateMachine* m = recorder_.machine(static_cast<long long>(k));
        m && m->owner() && m->owner()->path() == path)
      return static_cast<int>(k);
  return -1;
}

// The breakpoint is built in a local and joins set_ at the very end, so a refused text leaves the
// set and the next id as they were.
std::optional<int> Breakpoints::add(const std::string& raw, std::string& why) {
  const std::string text = trim(raw);
  if (set_.size() >= kMax) {
    why = "at most " + std::to_string(kMax) + " breakpoints";
    return std::nullopt;
  }
  if (text.empty() || text.size() > 500) {
    why =
        "a breakpoint is MACHINE_PATH:STATE, event:NAME, event:MACHINE_PATH:NAME, var:MACHINE_PATH:EXPR or "
        "error";
    return std::nullopt;
  }
  Break b;
  b.text = text;
  if (text == "error") {
    b.kind = Break::Error;
  } else if (text.starts_with("event:")) {
    b.kind = Break::Event;
    const std::string rest = text.substr(6);
    // The last colon splits, so a machine path may hold colons but an event's name may not:
    // "event:Pipe/Bender:GO" gives "Pipe/Bender" and "GO". Without a colon the machine stays -1
    // and any machine matches.
    const size_t colon = rest.rfind(':');
    b.name = colon == std::string::npos ? rest : rest.substr(colon + 1);
    if (colon != std::string::npos) {
      b.machine = resolveMachine(rest.substr(0, colon));
      if (b.machine < 0) {
        why = "no state machine " + rest.substr(0, colon);
        return std::nullopt;
      }
    }
    if (b.name.empty()) {
      why = "event:NAME needs the event's name";
      return std::nullopt;
    }
  } else if (text.starts_with("var:")) {
    b.kind = Break::Var;
    const std::string rest = text.substr(4);
    // The first colon splits here, unlike in the other forms, so that the expression may hold
    // colons, as in label == "a:b".
    const size_t colon = rest.find(':');
    if (colon == std::string::npos) {
      why = "var:MACHINE_PATH:EXPR, such as var:Pipe/Bender:angle > 90";
      return std::nullopt;
    }
    b.machine = resolveMachine(rest.substr(0, colon));
    StateMachine* m = recorder_.machine(b.machine);
    if (!m) {
      why = "no state machine " + rest.substr(0, colon);
      return std::nullopt;
    }
    const std::string expr = rest.substr(colon + 1);
    size_t at = std::string::npos, len = 0;
    // Finds the leftmost operator. The two-character ones come first and the test is strict, so
    // "angle <= 90" takes "<=" at 6 and the later "<", also at 6, does not replace it. An operator
    // inside a quoted value, as in label == "a<b", loses to the one before it.
    for (const char* op : {"==", "!=", "<=", ">=", "<", ">"})
      if (size_t p = expr.find(op); p != std::string::npos && p < at) {
        at = p;
        len = std::char_traits<char>::length(op);
      }
    if (at == std::string::npos) {
      why = "the condition needs one of == != < <= > >=: " + expr;
      return std::nullopt;
    }
    const std::string var = trim(expr.substr(0, at));
    b.op = expr.substr(at, len);
    std::string value = trim(expr.substr(at + len));
    b.variable = m->variables.find(var);
    if (!b.variable) {
      why = "machine " + m->sourceName() + " has no variable " + var;
      return std::nullopt;
    }
    // The variable is a bare pointer into this machine. varMet() tests this reference before it
    // touches the variable.
    b.owner = Ref<StateMachine>(m);
    const VarKind k = b.variable->kind();
    if (k == VarKind::Float || k == VarKind::Int || k == VarKind::Bool) {
      // The words true and false count as 1 and 0 for all three kinds, so they can be compared
      // with a number variable too.
      if (value == "true" || value == "false") {
        b.number = value == "true" ? 1 : 0;
      } else {
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), b.number);
        // The whole value must be consumed: "90deg" parses as 90 but stops at "d" and is refused,
        // and so is an empty value.
        if (ec != std::errc() || p != value.data() + value.size()) {
          why = var + " is a number: compare it with a number, not " + value;
          return std::nullopt;
        }
      }
    } else if (k == VarKind::String) {
      if (b.op != "==" && b.op != "!=") {
        why = var + " is a text: compare it with == or !=";
        return std::nullopt;
      }
      // A quoted value is read as JSON so that its escapes work; when it is not valid JSON, just
      // the outer quotes go. The size test keeps a single quote character from counting as both
      // ends. An unquoted value is taken as it stands.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        const Json j = Json::parse(value, nullptr, false);
        value = j.is_string() ? j.get<std::string>() : value.substr(1, value.size() - 2);
      }
      b.textValue = value;
    } else {
      why = var + ": only number, bool and text variables can be compared";
      return std::nullopt;
    }
    // A condition that holds already starts as true, so it must turn false and then true again
    // before it stops the run.
    b.wasTrue = varMet(b);
  } else {
    b.kind = Break::State;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
      why =
          "a breakpoint is MACHINE_PATH:STATE, event:NAME, event:MACHINE_PATH:NAME, var:MACHINE_PATH:EXPR or "
          "error";
      return std::nullopt;
    }
    b.machine = resolveMachine(text.substr(0, colon));
    const StateMachine* m = recorder_.machine(b.machine);
    if (!m) {
      why = "no state machine " + text.substr(0, colon);
      return std::nullopt;
    }
    const std::string st = text.substr(colon + 1);
    for (size_t i = 0; i < m->states().size(); ++i)
      if (m->states()[i]->name == st) b.state = static_cast<int>(i);
    if (b.state < 0) {
      why = "machine " + m->sourceName() + " has no state " + st;
      return std::nullopt;
    }
  }
  b.id = nextId_++;
  // check() returns early while the set is empty, so checked_ has been standing still and has to
  // catch up here.
  if (set_.empty()) checked_ = recorder_.newest();  // what was recorded before does not count
  set_.push_back(std::move(b));
  return set_.back().id;
}

bool Breakpoints::remove(int id) {
  for (auto it = set_.begin(); it != set_.end(); ++it)
    if (it->id == id) {
      set_.erase(it);
      return true;
    }
  return false;
}

Json Breakpoints::list() const {
  Json out = Json::array();
  for (const Break& b : set_) out.push_back({{"id", b.id}, {"text", b.text}});
  return out;
}

std::string Breakpoints::text(int id) const {
  for (const Break& b : set_)
    if (b.id == id) return b.text;
  return {};
}

// Tests the condition against the variable's present value; a machine that is gone or being
// destroyed never meets it. wasTrue is left for the caller to update.
bool Breakpoints::varMet(Break& b) {
  const StateMachine* m = b.owner.get();
  if (!m || m->destroying()) return false;
  const Variable& v = *b.variable;
  if (v.kind() == VarKind::String) {
    const bool eq = member<std::string>(v.raw()) == b.textValue;
    return b.op == "==" ? eq : !eq;
  }
  // Numbers and bools are compared as doubles, exactly and without a tolerance.
  double x = 0;
  if (v.kind() == VarKind::Float)
    x = v.get<float>();
  else if (v.kind() == VarKind::Int)
    x = v.get<int>();
  else
    x = v.get<bool>() ? 1 : 0;
  const double y = b.number;
  if (b.op == "==") return x == y;
  if (b.op == "!=") return x != y;
  if (b.op == "<") return x < y;
  if (b.op == "<=") return x <= y;
  if (b.op == ">") return x > y;
  return x >= y;
}

int Breakpoints::checkAll() {
  int hit = -1;
  // The recorder may have dropped entries since the last check: with checked_ at 100 and 150 the
  // oldest kept, the walk starts at 150, not 101.
  const uint64_t first = std::max(checked_ + 1, recorder_.oldestKept());
  // The oldest entry that meets a breakpoint decides, and within one entry the breakpoint set
  // first.
  for (uint64_t q = first; q <= recorder_.newest() && hit < 0; ++q) {
    const Recorder::Entry& e = recorder_.entry(q);
    for (const Break& b : set_) {
      bool met = false;
      if (b.kind == Break::State)
        met = e.kind == Recorder::Entry::Change && e.machine == b.machine && e.state == b.state;
      else if (b.kind == Break::Event && e.kind == Recorder::Entry::Event &&
               (b.machine < 0 || e.machine == b.machine)) {
        const long long n =
            e.event >= 0 ? recorder_.eventName(recorder_.live(static_cast<size_t>(e.machine)), e.event) : -1;
        met = n >= 0 ? recorder_.name(static_cast<uint32_t>(n)) == b.name : recorder_.text(q).text == b.name;
      } else if (b.kind == Break::Error)
        met = e.kind == Recorder::Entry::Log && recorder_.text(q).level == LogLevel::Error;
      if (met) {
        hit = b.id;
        break;
      }
    }
  }
  // Moves to the newest entry even when the walk ended early on a hit, so the rest of this frame
  // does not stop the run again after a resume.
  checked_ = recorder_.newest();
  // Variables: met when the condition becomes true (so that resuming does not stop again at once).
  for (Break& b : set_) {
    if (b.kind != Break::Var) continue;
    const bool now = varMet(b);
    // A hit from the timeline goes before a variable's, but wasTrue is updated either way.
    // Otherwise a condition that became true in the same frame would stop the run at the next
    // check.
    if (now && !b.wasTrue && hit < 0) hit = b.id;
    b.wasTrue = now;
  }
  return hit;
}

}  // namespace swkit::live_page
