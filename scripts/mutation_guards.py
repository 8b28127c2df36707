"""The conditions that guard a change, for make mutate (scripts/mutate.py).

For the lines a change touched in a C++ or JavaScript source, its guards
are the conditions of the if, while, for and switch statements and case
labels, and the logical or comparing expressions of return and other
statements, that lie on those lines, that enclose them (with the earlier
conditions of an if-else chain), and that stand next to them in their block,
the nearest before and after. Each condition is split into its operands at
its &&, ||, ?? and ?: so that a mutant of each can be asked for.

The source is read as a small scanner reads it, not parsed: comments and the
insides of literals are blanked out, then brackets are matched. Spaced
binary operators are recognised, as the project's formatters write them, so
that a template's angle brackets are not taken for comparisons.
"""

import re

CONTROL = re.compile(r"\b(if|while|for|switch)\s*\(")
CASE = re.compile(r"\bcase\b")
LOGIC = re.compile(r" (&&|\|\||\?\?|==|!=|===|!==|<|>|<=|>=|\?) |(?<![\w)\]])!(?!=)")
OPENERS = {"(": ")", "[": "]", "{": "}"}
CLOSERS = {")", "]", "}"}


class Condition:
    """One operand of a guard: its place, as (line, first column, end
    column) for each line it spans (lines from 1, columns from 0), and its
    text."""

    def __init__(self, segments, text):
        self.segments = segments
        self.text = text

    def key(self):
        return self.segments[0][:2]

    def covers(self, line, start, end):
        """Whether a change of columns start..end of `line` (an insertion
        where they are equal) falls inside this operand."""
        for at, first, last in self.segments:
            if at == line and (first < end and start < last or start == end and first <= start <= last):
                return True
        return False


def blank(text, javascript):
    """`text` with its comments and the insides of its string, character,
    template and regular-expression literals turned to spaces, newlines
    kept: every remaining character is code at its own place."""
    out = list(text)
    i = 0
    n = len(text)
    # Where a template's ${...} returns to code: the brace depth there.
    templates = []
    depth = 0
    last = ""  # the last character of code that is not a space

    def wipe(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        two = text[i:i + 2]
        if two == "//":
            end = text.find("\n", i)
            end = n if end < 0 else end
            wipe(i, end)
            i = end
            continue
        if two == "/*":
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            wipe(i, end)
            i = end
            continue
        if c in "\"'" or javascript and c == "`" or \
                javascript and c == "/" and (last == "" or last in "(,=:[!&|?{};+-*%<>~^"):
            quote = c
            k = i + 1
            in_class = False
            while k < n:
                ch = text[k]
                if ch == "\\":
                    k += 2
                    continue
                if quote == "`" and text[k:k + 2] == "${":
                    break
                if quote == "/" and ch == "[":
                    in_class = True
                elif quote == "/" and ch == "]":
                    in_class = False
                elif ch == quote and not in_class:
                    break
                elif ch == "\n" and quote != "`":
                    break
                k += 1
            wipe(i + 1, min(k, n))
            if quote == "`" and text[k:k + 2] == "${":
                templates.append(depth)
                depth += 1
                i = k + 2
                last = "{"
                continue
            if quote == "/":
                # The flags after a regular expression are letters.
                k += 1
                while k < n and text[k].isalpha():
                    k += 1
                last = "/"
                i = k
                continue
            i = k + 1
            last = quote
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if templates and templates[-1] == depth:
                # Back inside the template literal, up to its end or its next ${.
                templates.pop()
                k = i + 1
                while k < n and text[k] != "`":
                    if text[k] == "\\":
                        k += 2
                        continue
                    if text[k:k + 2] == "${":
                        break
                    k += 1
                wipe(i + 1, min(k, n))
                if text[k:k + 2] == "${":
                    templates.append(depth)
                    depth += 1
                    i = k + 2
                    last = "{"
                    continue
                i = k + 1
                last = "`"
                continue
        if not c.isspace():
            # A word that ends where an expression may start: `return /x/`.
            last = c
            if c.isalnum() or c == "_":
                word = re.match(r"\w+", text[i:]).group(0)
                last = "(" if word in ("return", "typeof", "case", "in", "of") else "a"
                i += len(word)
                continue
        i += 1
    return "".join(out)


class Source:
    """A source file read for its guards."""

    def __init__(self, text, javascript):
        self.text = text
        self.code = blank(text, javascript)
        self.line_starts = [0]
        for k, ch in enumerate(text):
            if ch == "\n":
                self.line_starts.append(k + 1)
        self.match = self._match_brackets()
        self.blocks = sorted((o, c) for o, c in self.match.items() if self.code[o] == "{")

    def _match_brackets(self):
        match = {}
        stack = []
        for k, ch in enumerate(self.code):
            if ch in OPENERS:
                stack.append(k)
            elif ch in CLOSERS and stack:
                match[stack.pop()] = k
        return match

    def line_of(self, pos):
        lo, hi = 0, len(self.line_starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if self.line_starts[mid] <= pos:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1

    def span_of_line(self, line):
        start = self.line_starts[line - 1]
        end = self.line_starts[line] - 1 if line < len(self.line_starts) else len(self.text)
        return start, end

    def block_of(self, pos):
        """The innermost brace block around `pos`, as (open, close), or None
        at the top."""
        found = None
        for o, c in self.blocks:
            if o < pos <= c:
                found = (o, c)
            elif o >= pos:
                break
        return found

    def statement_end(self, pos):
        """The end of the statement that starts at `pos`: its closing brace
        or its semicolon outside brackets."""
        k = pos
        while k < len(self.code) and self.code[k].isspace():
            k += 1
        if k < len(self.code) and self.code[k] == "{" and k in self.match:
            return self.match[k] + 1
        m = CONTROL.match(self.code, k)
        if m and m.end() - 1 in self.match:
            return self.statement_end(self.match[m.end() - 1] + 1)
        depth = 0
        while k < len(self.code):
            ch = self.code[k]
            if ch in OPENERS:
                depth += 1
            elif ch in CLOSERS:
                if depth == 0:
                    return k
                depth -= 1
            elif ch == ";" and depth == 0:
                return k + 1
            k += 1
        return k

    def guards(self):
        """Every guard of the file, as (start, end, body start, body end,
        kind): the condition's characters, and for a control statement the
        characters of the statement it guards."""
        found = []
        for m in CONTROL.finditer(self.code):
            open_paren = m.end() - 1
            if open_paren not in self.match:
                continue
            close = self.match[open_paren]
            start, end = open_paren + 1, close
            if m.group(1) == "for":
                # The middle of for (a; b; c); a range's for (x of xs) or
                # for (x : xs) keeps its whole head.
                parts = self._top_level_split(start, end, ";")
                if len(parts) == 3:
                    start, end = parts[1]
            body_end = self.statement_end(close + 1)
            found.append((start, end, close + 1, body_end, m.group(1)))
        for m in CASE.finditer(self.code):
            colon = self.code.find(":", m.end())
            while colon >= 0 and self.code[colon:colon + 2] == "::":
                colon = self.code.find(":", colon + 2)
            if colon > 0:
                found.append((m.end(), colon, colon + 1, colon + 1, "case"))
        controls = [(s, e, body) for s, e, body, *_ in found]
        for start, end in self._statements():
            # What follows a control header in the same statement is a
            # statement of its own: `if (x) return a && b;`.
            moved = True
            while moved:
                moved = False
                for s, e, body in controls:
                    if start <= s < end:
                        start = max(start, body)
                        moved = True
                        break
                if start >= end:
                    break
            if start >= end:
                continue
            text = self.code[start:end]
            if not LOGIC.search(text):
                continue
            expr = start
            ret = re.match(r"\s*return\b", text)
            assign = re.search(r"(?<![=!<>+\-*/%&|^?])=(?![=>])", text)
            if ret:
                expr = start + ret.end()
            elif assign:
                expr = start + assign.end()
            found.append((expr, end, end, end, "expression"))
        return found

    def _statements(self):
        """The simple statements outside control headers, as (start, end):
        text between ;, { and } at bracket depth 0."""
        out = []
        start = 0
        paren = 0
        for k, ch in enumerate(self.code):
            if ch in "([":
                paren += 1
            elif ch in ")]":
                paren = max(0, paren - 1)
            elif paren == 0 and ch in ";{}":
                if self.code[start:k].strip():
                    out.append((start, k))
                start = k + 1
        return out

    def _top_level_split(self, start, end, separators):
        """The parts of start..end between the top-level separators."""
        parts = []
        depth = 0
        first = start
        k = start
        while k < end:
            ch = self.code[k]
            if ch in OPENERS:
                depth += 1
            elif ch in CLOSERS:
                depth -= 1
            elif depth == 0:
                for sep in separators:
                    if self.code.startswith(sep, k):
                        parts.append((first, k))
                        first = k + len(sep)
                        k += len(sep) - 1
                        break
            k += 1
        parts.append((first, end))
        return parts

    def operands(self, start, end):
        """The operands of the condition in start..end, split at its
        top-level &&, ||, ?? and the ? and : of a conditional."""
        parts = []
        depth = 0
        first = start
        k = start
        while k < end:
            ch = self.code[k]
            if ch in OPENERS:
                depth += 1
            elif ch in CLOSERS:
                depth -= 1
            elif depth == 0:
                two = self.code[k:k + 2]
                if two in ("&&", "||", "??"):
                    parts.append((first, k))
                    first = k + 2
                    k += 2
                    continue
                if ch == "?" and two != "?." or ch == ":" and two != "::" and self.code[k - 1] != ":":
                    parts.append((first, k))
                    first = k + 1
            k += 1
        parts.append((first, end))
        conditions = []
        for a, b in parts:
            while a < b and self.code[a].isspace():
                a += 1
            while b > a and self.code[b - 1].isspace():
                b -= 1
            if a < b:
                conditions.append(self._condition(a, b))
        return conditions

    def _condition(self, a, b):
        segments = []
        line = self.line_of(a)
        pos = a
        while pos < b:
            line_start, line_end = self.span_of_line(line)
            seg_end = min(b, line_end)
            segments.append((line, pos - line_start, seg_end - line_start))
            line += 1
            pos = self.span_of_line(line)[0] if line <= len(self.line_starts) else b
        return Condition(segments, self.text[a:b])


def guarded_lines(text, changed, javascript):
    """The lines to mutate for a change of lines `changed` (from 1) of
    `text`, and the conditions among them of which a mutant each is wanted:
    the guards on the changed lines, around them and next to them."""
    src = Source(text, javascript)
    all_guards = src.guards()
    chosen = []

    def take(guard):
        if guard not in chosen:
            chosen.append(guard)

    for line in sorted(set(changed)):
        if line < 1 or line > len(src.line_starts):
            continue
        a, b = src.span_of_line(line)
        if not src.code[a:b].strip():
            continue  # a blank line or a comment guards nothing
        for guard in all_guards:
            start, end, body_start, body_end, _ = guard
            if start <= b and a <= end:
                take(guard)  # on the line
            elif body_start <= a and b <= body_end:
                take(guard)  # around it
                for earlier in if_chain_before(src, all_guards, guard):
                    take(earlier)
        # The nearest guards before and after the line in its own block.
        block = src.block_of(a)
        siblings = [g for g in all_guards if src.block_of(g[0]) == block]
        before = [g for g in siblings if g[1] < a]
        after = [g for g in siblings if g[0] > b]
        if before:
            take(max(before, key=lambda g: g[0]))
        if after:
            take(min(after, key=lambda g: g[0]))
        # An else branch: the conditions of the if-else chain it ends.
        if block is not None:
            head = src.code[:block[0]].rstrip()
            if re.search(r"\}\s*else$", head):
                close = head.rfind("}")
                for guard in all_guards:
                    if guard[4] == "if" and guard[3] == close + 1:
                        take(guard)
                        for earlier in if_chain_before(src, all_guards, guard):
                            take(earlier)
    lines = set(changed)
    conditions = []
    for start, end, *_ in chosen:
        lines.update(range(src.line_of(start), src.line_of(max(start, end - 1)) + 1))
        for condition in src.operands(start, end):
            if condition.key() not in (c.key() for c in conditions):
                conditions.append(condition)
    return sorted(lines), conditions


def if_chain_before(src, all_guards, guard):
    """For the `if` of an `else if`, the conditions of the ifs before it in
    the chain."""
    found = []
    start = guard[0]
    while True:
        head = src.code[:start].rstrip()
        m = re.search(r"\}\s*else\s+if\s*\($", head)
        if not m:
            return found
        close = head.rfind("}")
        earlier = [g for g in all_guards if g[4] == "if" and g[3] == close + 1]
        if not earlier:
            return found
        found.append(earlier[0])
        start = earlier[0][0]
