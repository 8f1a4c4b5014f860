/*
 * Turns a Plural-Forms expression into a flat vector of nodes and evaluates that vector for a
 * count. Parser reads the text by recursive descent and appends each node only after its operands,
 * so operands always have lower indices and the last node is the root that FormFor starts from.
 * Depth is counted in one shared int through Deeper objects. Parse rejects overlong text before
 * Parser runs, and Evaluate recurses along the operand indices.
 */
#include "app/shared/plural_rule.h"

#include <limits>
#include <utility>

namespace app {

namespace {

// Checked by Parse before any parsing.
constexpr std::size_t kMaxLength = 1024;
// Counted only at '?', '!' and '(', each of which opens one more nesting level; the six binary
// levels are passed through on every nesting step but are not counted.
constexpr int kMaxNesting = 64;

}  // namespace

// Recursive descent over C's precedence levels. Nesting is counted so a
// hostile rule cannot run the parser's stack out.
class PluralRule::Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // The nodes of the whole text, or none when it is not one expression.
    std::optional<std::vector<Node>> Run() {
        // Run fails unless the expression is followed only by whitespace: for "n % 10 x", parsing
        // stops before "x", m_at is not at the end, and there is no rule.
        if (!Conditional()) return std::nullopt;
        SkipSpace();
        if (m_at != m_text.size()) return std::nullopt;
        return std::move(m_nodes);
    }

private:
    using Index = std::optional<std::uint32_t>;

    // level is the argument Binary takes; Conditional enters at level 0, the loosest.
    struct Operator {
        int level;
        std::string_view text;
        Op op;
    };
    // Loosest first; within a level, an operator before any that is its prefix.
    static constexpr Operator kOperators[] = {
        {0, "||", Op::Or},
        {1, "&&", Op::And},
        {2, "==", Op::Equal},
        {2, "!=", Op::NotEqual},
        {3, "<=", Op::LessOrEqual},
        {3, ">=", Op::GreaterOrEqual},
        {3, "<", Op::Less},
        {3, ">", Op::Greater},
        {4, "+", Op::Add},
        {4, "-", Op::Subtract},
        {5, "*", Op::Multiply},
        {5, "/", Op::Divide},
        {5, "%", Op::Remainder},
    };
    // Binary at level 5 calls Unary, so this must be one more than the highest level in
    // kOperators.
    static constexpr int kLevels = 6;

    // One level deeper for as long as it lives.
    class Deeper {
    public:
        // The destructor undoes the count, so every early return out of a nested level leaves
        // m_depth as it was.
        explicit Deeper(int& depth) : m_depth(depth) { ++m_depth; }
        ~Deeper() { --m_depth; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;
        // With the limit at 64, the 65th nested level fails.
        bool TooDeep() const { return m_depth > kMaxNesting; }

    private:
        int& m_depth;
    };

    // a ? b : c binds right to left: a ? b : c ? d : e is a ? b : (c ? d : e).
    Index Conditional() {
        const Index condition = Binary(0);
        // A failed condition is passed through as it is, and so is one with no '?' after it.
        if (!condition || !Take("?")) return condition;
        const Deeper deeper(m_depth);
        if (deeper.TooDeep()) return std::nullopt;
        // The chosen branch is a full Conditional too, so "a ? b ? c : d : e" parses as "a ? (b ?
        // c : d) : e".
        const Index chosen = Conditional();
        if (!chosen || !Take(":")) return std::nullopt;
        const Index otherwise = Conditional();
        if (!otherwise) return std::nullopt;
        return Add({Op::Choose, 0, {*condition, *chosen, *otherwise}});
    }

    // Every binary operator of C binds left to right.
    Index Binary(int level) {
        // Each level parses its tighter level first: for "n%10==1", level 5 builds n%10, and level
        // 2 then takes "==" and 1 as its right operand.
        Index left = level + 1 < kLevels ? Binary(level + 1) : Unary();
        while (left) {
            const Operator* found = nullptr;
            for (const Operator& candidate : kOperators)
                if (candidate.level == level && Take(candidate.text)) {
                    found = &candidate;
                    break;
                }
            if (!found) break;
            // The loop folds to the left: "n-1-2" becomes (n-1)-2.
            const Index right = level + 1 < kLevels ? Binary(level + 1) : Unary();
            if (!right) return std::nullopt;
            left = Add({found->op, 0, {*left, *right, 0}});
        }
        return left;
    }

    Index Unary() {
        // The operand is parsed through Unary again, so "!!n" works, with each '!' counted as one
        // level.
        if (!Take("!")) return Primary();
        const Deeper deeper(m_depth);
        if (deeper.TooDeep()) return std::nullopt;
        const Index operand = Unary();
        if (!operand) return std::nullopt;
        return Add({Op::Not, 0, {*operand, 0, 0}});
    }

    Index Primary() {
        // Parentheses add no node; the inner expression's index is returned as it is.
        if (Take("(")) {
            const Deeper deeper(m_depth);
            if (deeper.TooDeep()) return std::nullopt;
            const Index inner = Conditional();
            if (!inner || !Take(")")) return std::nullopt;
            return inner;
        }
        // Only the one character is taken, so "nx" leaves "x" behind and fails at Run.
        if (Take("n")) return Add({Op::N, 0, {0, 0, 0}});
        // There is no unary minus: "-1" fails here.
        if (m_at == m_text.size() || m_text[m_at] < '0' || m_text[m_at] > '9') return std::nullopt;
        unsigned long value = 0;
        for (; m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9'; ++m_at) {
            const unsigned long digit = static_cast<unsigned long>(m_text[m_at] - '0');
            // value * 10 + digit exceeds the maximum exactly when value > (max - digit) / 10, so
            // no overflow ever happens.
            if (value > (std::numeric_limits<unsigned long>::max() - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
        return Add({Op::Number, value, {0, 0, 0}});
    }

    void SkipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r' ||
                                        m_text[m_at] == '\n'))
            ++m_at;
    }

    bool Take(std::string_view token) {
        SkipSpace();
        // substr stops at the end of the text, so a token running past it compares unequal; m_at
        // never goes past the text's size.
        if (m_text.substr(m_at, token.size()) != token) return false;
        m_at += token.size();
        return true;
    }

    std::uint32_t Add(const Node& node) {
        m_nodes.push_back(node);
        // The 1 KiB limit on the text keeps the node count far below what uint32 holds.
        return static_cast<std::uint32_t>(m_nodes.size() - 1);
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_depth = 0;
    std::vector<Node> m_nodes;
};

// Nodes n, 1 and n != 1 at indices 0, 1 and 2, with the root last: FormFor(1) is 0 and FormFor(5)
// is 1.
PluralRule::PluralRule()
    : m_nodes{{Op::N, 0, {0, 0, 0}}, {Op::Number, 1, {0, 0, 0}}, {Op::NotEqual, 0, {0, 1, 0}}} {}

std::optional<PluralRule> PluralRule::Parse(std::string_view expression) {
    if (expression.size() > kMaxLength) return std::nullopt;
    std::optional<std::vector<Node>> nodes = Parser(expression).Run();
    if (!nodes) return std::nullopt;
    PluralRule rule;
    rule.m_nodes = std::move(*nodes);
    return rule;
}

unsigned long PluralRule::FormFor(unsigned long n) const {
    // m_nodes is never empty: the default holds three nodes, and a parsed rule holds at least one.
    return Evaluate(static_cast<std::uint32_t>(m_nodes.size() - 1), n);
}

// Every node takes a byte of the expression at least, so the length limit
// bounds this recursion too.
unsigned long PluralRule::Evaluate(std::uint32_t index, unsigned long n) const {
    const Node& node = m_nodes[index];
    // Operands are evaluated only when called, so And, Or and Choose skip the side they do not
    // need.
    const auto operand = [&](int i) { return Evaluate(node.operand[i], n); };
    switch (node.op) {
        case Op::Number: return node.number;
        case Op::N: return n;
        case Op::Not: return !operand(0);
        case Op::Multiply: return operand(0) * operand(1);
        case Op::Divide: {
            const unsigned long divisor = operand(1);
            // The divisor is evaluated first, and 0 is returned in place of a division by zero,
            // which C++ leaves undefined.
            return divisor == 0 ? 0 : operand(0) / divisor;
        }
        case Op::Remainder: {
            const unsigned long divisor = operand(1);
            return divisor == 0 ? 0 : operand(0) % divisor;
        }
        case Op::Add: return operand(0) + operand(1);
        // For n = 0, "n-1" wraps to the largest unsigned long.
        case Op::Subtract: return operand(0) - operand(1);
        case Op::Less: return operand(0) < operand(1);
        case Op::Greater: return operand(0) > operand(1);
        case Op::LessOrEqual: return operand(0) <= operand(1);
        case Op::GreaterOrEqual: return operand(0) >= operand(1);
        case Op::Equal: return operand(0) == operand(1);
        case Op::NotEqual: return operand(0) != operand(1);
        case Op::And: return operand(0) && operand(1);
        case Op::Or: return operand(0) || operand(1);
        case Op::Choose: return operand(0) ? operand(1) : operand(2);
    }
    // Reached only by an Op value outside the enumerators.
    return 0;
}

}  // namespace app
