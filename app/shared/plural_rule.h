#pragma once
// The plural rule of a message catalog: the C expression in n, from its
// Plural-Forms header, that picks which plural form a count takes.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

class PluralRule {
public:
    // The rule of a catalog that gives none: n != 1.
    PluralRule();

    // The rule written as expression, the text after "plural=" without its ';'.
    // None when it does not parse, nests deeper than 64 levels or is longer
    // than 1 KiB.
    static std::optional<PluralRule> Parse(std::string_view expression);

    // The index of the form for n. Arithmetic wraps as unsigned long does, and
    // a division or remainder by zero gives 0.
    unsigned long FormFor(unsigned long n) const;

private:
    enum class Op : std::uint8_t {
        Number,
        N,
        Not,
        Multiply,
        Divide,
        Remainder,
        Add,
        Subtract,
        Less,
        Greater,
        LessOrEqual,
        GreaterOrEqual,
        Equal,
        NotEqual,
        And,
        Or,
        Choose,
    };
    struct Node {
        Op op;
        unsigned long number;         // of Op::Number
        std::uint32_t operand[3];     // indices into m_nodes
    };
    class Parser;

    unsigned long Evaluate(std::uint32_t node, unsigned long n) const;

    std::vector<Node> m_nodes;  // every operand before its operator, so the root is last
};

}  // namespace app
