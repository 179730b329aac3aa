"""The names a C++ header declares for other files, and the identifiers a file uses: a tokenizer and a
declaration reader small enough for the platform headers, not a C++ parser. It errs toward finding
fewer declarations, never toward calling a used name unused."""

import re

TOKEN = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (?P<pp>^[ \t]*\#(?:[^\n]*\\\n)*[^\n]*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<number>\d[\w.']*)
  | (?P<punct>::|->|<<|&&|\|\||[^\s\w])
''', re.S | re.M | re.X)

KEYWORDS = set('''alignas alignof auto bool break case catch char char8_t char16_t char32_t class const consteval
constexpr constinit const_cast continue co_await co_return co_yield decltype default delete do double
dynamic_cast else enum explicit export extern false float for friend goto if inline int long mutable
namespace new noexcept nullptr operator private protected public register reinterpret_cast requires
return short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
override final'''.split())


SPECIFIERS = {'virtual', 'static', 'inline', 'constexpr', 'consteval', 'explicit', 'extern', 'friend'}


def tokens(text):
    """Code tokens of a C or C++ file, comments and strings left out; a preprocessor line is one
    ('pp', text) token."""
    out = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ('comment', 'string'):
            continue
        out.append((kind, m.group(kind)))
    return out


def identifiers(text):
    """Every identifier a file uses in code, macro bodies included."""
    found = []
    for kind, value in tokens(text):
        if kind == 'ident':
            found.append(value)
        elif kind == 'pp':
            body = re.sub(r'^\s*#\s*(define|ifndef|ifdef|if|elif|undef|include|pragma|endif|else)\b', '', value)
            for k2, v2 in tokens(body):
                if k2 == 'ident':
                    found.append(v2)
    return found


def declared_names(text):
    """The names a header declares where other files can use them: macros (not include guards),
    types, enumerators, functions, variables and the public and protected members of classes.
    Constructors, destructors, operators, overrides and deleted functions are left out."""
    names = []
    guards = set()
    toks = tokens(text)
    # scope stack entries: (kind, class name, access)
    stack = [('namespace', None, 'public')]
    stmt = []
    i = 0
    n = len(toks)

    def skip_braces(j):
        depth = 0
        while j < n:
            v = toks[j][1]
            if toks[j][0] == 'punct' and v == '{':
                depth += 1
            elif toks[j][0] == 'punct' and v == '}':
                depth -= 1
                if depth == 0:
                    return j
            j += 1
        return j

    def finish(statement):
        kind, cls, access = stack[-1]
        if kind == 'enum' or access != 'public' or not statement:
            return
        aggregate = kind == 'struct'
        values = [v for _, v in statement]
        if values[0] in ('friend', 'using') and (len(values) < 3 or values[2] != '='):
            return
        if values[0] == 'using':
            names.append(values[1])
            return
        if values[0] == 'static_assert' or 'override' in values or 'operator' in values:
            return
        if len(values) >= 2 and values[-2:] == ['=', 'delete']:
            return
        if values[0] == 'typedef':
            idents = [v for k, v in statement if k == 'ident' and v not in KEYWORDS]
            if idents:
                names.append(idents[-1])
            return
        # drop a template header
        j = 0
        if values[0] == 'template':
            depth = 0
            for j, v in enumerate(values):
                if v == '<':
                    depth += 1
                elif v == '>':
                    depth -= 1
                    if depth == 0:
                        break
            j += 1
        body = statement[j:]
        # the declarators, split at top-level commas; an initializer is skipped
        depth = 0
        seen_call = False
        declarator = []
        parts = []
        in_init = False
        call_at = None
        for at, (k, v) in enumerate(body):
            if v in ('(', '[', '<') and not in_init or (in_init and v in '([{'):
                if v == '(' and depth == 0 and not seen_call:
                    seen_call = True
                    call_at = at
                    parts.append(('call', list(declarator)))
                depth += 1
                continue
            if v in (')', ']', '>') and not in_init or (in_init and v in ')]}'):
                depth -= 1
                continue
            if depth > 0:
                continue
            if v == '=':
                in_init = True
                parts.append(('var', list(declarator)))
                declarator = []
                continue
            if v == ',':
                if not in_init and not seen_call:
                    parts.append(('var', list(declarator)))
                in_init = False
                declarator = []
                continue
            if v == ':' and not in_init and not seen_call:
                parts.append(('var', list(declarator)))
                declarator = []
                in_init = True  # a bit-field width
                continue
            if not in_init:
                declarator.append((k, v))
        if not in_init and declarator and not seen_call:
            parts.append(('var', declarator))
        for what, decl in parts:
            if what == 'call':
                after = [v for _, v in body[call_at + 1:call_at + 3]]
                if after[:1] == ['*'] or after[1:] == ['::']:
                    # `Type (*name)(...)`: a pointer member, named inside the parentheses
                    pointer = _pointer_name(body[call_at:])
                    if pointer and not aggregate:
                        names.append(pointer)
                    break
                typed = [v for k, v in decl if v not in SPECIFIERS]
                if len(typed) < 2 or decl[-1][0] != 'ident' or decl[-1][1] in KEYWORDS:
                    break  # a constructor, a conversion or a macro standing alone
                if decl[-1][1] == cls or decl[-2][1] == '~':
                    break
                names.append(decl[-1][1])
                break
            if aggregate:
                continue  # a field of a plain struct, which may be filled by position
            idents = [v for k, v in decl if k == 'ident' and v not in KEYWORDS]
            if idents and decl[-1][0] == 'ident':
                names.append(idents[-1])

    while i < n:
        kind, value = toks[i]
        if kind == 'pp':
            m = re.match(r'\s*#\s*(ifndef|define)\s+(\w+)', value)
            if m and m.group(1) == 'ifndef':
                guards.add(m.group(2))
            elif m and m.group(2) not in guards:
                names.append(m.group(2))
            i += 1
            continue
        top = stack[-1]
        if kind == 'ident' and value in ('public', 'private', 'protected') and i + 1 < n and toks[i + 1][1] == ':' \
                and top[0] in ('class', 'struct'):
            stack[-1] = (top[0], top[1], value)
            i += 2
            continue
        if top[0] == 'enum':
            if kind == 'ident' and (not stmt or stmt[-1][1] == ',') and top[2] == 'public':
                names.append(value)
            if value == '}':
                stack.pop()
                stmt = []
                # the rest of `};`
                i += 1
                if i < n and toks[i][1] == ';':
                    i += 1
                continue
            stmt.append((kind, value))
            if value == ',':
                stmt = [(kind, value)]
            i += 1
            continue
        if value == '{':
            values = [v for _, v in stmt]
            head = values[values.index('>') + 1:] if values and values[0] == 'template' and '>' in values else values
            if head and head[0] == 'namespace':
                stack.append(('namespace', None, 'public'))
                stmt = []
            elif head and head[0] == 'extern':
                stack.append(('namespace', None, 'public'))
                stmt = []
            elif head and head[0] == 'enum' and '(' not in head:
                name = [v for v in head[1:] if v not in ('class', 'struct') and re.match(r'\w', v)]
                if name and top[2] == 'public':
                    names.append(name[0])
                stack.append(('enum', None, top[2]))
                stmt = []
            elif head and head[0] in ('class', 'struct', 'union') and '(' not in head and '=' not in head:
                name = head[1] if len(head) > 1 else None
                if name and top[2] == 'public':
                    names.append(name)
                stack.append(('class' if head[0] == 'class' else 'struct', name,
                              'private' if head[0] == 'class' else 'public'))
                stmt = []
            else:
                # a function body or a braced initializer: its insides are no declarations
                end = skip_braces(i)
                if '=' in values or '(' not in values:
                    stmt.append(('punct', '{'))
                    stmt.append(('punct', '}'))
                    i = end + 1
                    continue
                finish(stmt)
                stmt = []
                i = end + 1
                if i < n and toks[i][1] == ';':
                    i += 1
                continue
            i += 1
            continue
        if value == '}':
            finish(stmt)
            stmt = []
            if len(stack) > 1:
                stack.pop()
            i += 1
            continue
        if value == ';':
            finish(stmt)
            stmt = []
            i += 1
            continue
        stmt.append((kind, value))
        i += 1
    return names


def _pointer_name(body):
    for a, b in zip(body, body[1:]):
        if a[1] in ('*', '&') and b[0] == 'ident':
            return b[1]
    return None
