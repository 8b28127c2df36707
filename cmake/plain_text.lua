-- A pandoc filter that lays out a README or the changelog as the plain text
-- the Windows zip carries, for Notepad: no Markdown marks, lines of at most
-- 72 columns (a Japanese character takes two, as in a fixed-width font), Japanese broken between its
-- characters as Japanese text is broken, tables as aligned columns, and no
-- link to a file the zip does not hold. The whole text comes back as one
-- raw block, which `pandoc -t plain` writes as it is.
--
-- Metadata: plain_language "ja" for Japanese text, else English;
-- zip_names, the files the zip holds by the names of their sources,
-- "SOURCE:ZIPNAME" joined by "," (README.md:README.txt,LICENSE:LICENSE.txt).
--
-- A paragraph that links to a file the zip does not hold (the contributors'
-- guide, the screenshots) is left out, and so is an image: the zip's texts
-- speak only of what the zip holds. A link to another section is its title
-- in quotes; a link to a file the zip holds is that file's name there.

local kWidth = 72

local japanese = false
local zip_names = {}

-- ------------------------------------------------------------ characters

local function in_ranges(c, ranges)
  for _, r in ipairs(ranges) do
    if c >= r[1] and c <= r[2] then
      return true
    end
  end
  return false
end

-- East Asian wide and full-width characters, which take two columns.
local kWide = {
  {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
  {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
  {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
}
-- Characters of ambiguous width (× □ …) count as one column, as Unicode
-- has them outside East Asian text and as Notepad's Consolas draws them.
local function is_wide(c)
  return in_ranges(c, kWide)
end

local function set_of(text)
  local set = {}
  for _, c in utf8.codes(text) do
    set[c] = true
  end
  return set
end

-- Japanese line-breaking rules: what may not start a line (closing
-- brackets, punctuation, small kana, the long-vowel mark, the wave dash)
-- and what may not end one (opening brackets).
local kNoStart = set_of('、。，．・：；？！）」』】〕］｝〉》ーぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々ゝゞヽヾ〜～')
local kNoEnd = set_of('（「『【〔［｛〈《')
-- The Japanese punctuation beside which a source line break is no space.
local kPunctuation = set_of('、。，．・：；？！（）「」『』【】〔〕［］｛｝〈〉《》')
local kWaveDash = set_of('〜～')

local function is_digit(c)
  return c >= 0x30 and c <= 0x39
end

-- ------------------------------------------------------------- inline text
--
-- A paragraph becomes a list of items, one per character, each with its
-- width and whether it is part of a code span; spaces, source line breaks
-- and hard line breaks are items of their own.

local function char_item(c, code)
  return {c = c, w = is_wide(c) and 2 or 1, code = code, space = c == 0x20}
end

local function add_text(items, text, code)
  for _, c in utf8.codes(text) do
    items[#items + 1] = char_item(c, code)
  end
end

-- Whether `target` names a file rather than a section or an address.
local function is_file(target)
  return not target:match('^#') and not target:match('^%a[%w+.-]*:')
end

local function quoted(items, inner)
  add_text(items, japanese and '「' or '"', false)
  for _, it in ipairs(inner) do
    items[#items + 1] = it
  end
  add_text(items, japanese and '」' or '"', false)
end

-- Appends the items of `inlines` to `items`; sets `state.left_out` where the
-- text speaks of a file the zip does not hold.
local function inline_items(inlines, items, state)
  for _, el in ipairs(inlines) do
    local t = el.t
    local after_quote = state.after_quote
    state.after_quote = false
    if t == 'Str' then
      add_text(items, el.text, false)
    elseif t == 'Space' then
      -- A quoted literal takes no space beside its 「」.
      if not after_quote then
        items[#items + 1] = char_item(0x20, false)
      end
    elseif t == 'SoftBreak' then
      items[#items + 1] = {soft = true, w = 0}
    elseif t == 'LineBreak' then
      items[#items + 1] = {hard = true, w = 0}
    elseif t == 'Code' then
      -- In Japanese text, a literal of several words or of Japanese
      -- characters, full or half width (a message, a command, a name), is
      -- quoted, as no type face marks
      -- it here, unless the text already quotes it.
      local last = items[#items]
      local quote = japanese and (el.text:find(' ') or el.text:find('[\xE3-\xE9\xEF]')) and
          not (last ~= nil and last.c == 0x300C) and not el.text:match('^".*"$')
      if quote then
        if last ~= nil and last.space and not last.code then
          items[#items] = nil
        end
        add_text(items, '「', false)
      end
      add_text(items, el.text, true)
      if quote then
        add_text(items, '」', false)
        state.after_quote = true
      end
    elseif t == 'Link' then
      local target = el.target
      if target:match('^#') then
        local inner = {}
        inline_items(el.content, inner, state)
        quoted(items, inner)
      elseif is_file(target) then
        local file = target:gsub('#.*$', '')
        local name = zip_names[file]
        if name == nil then
          state.left_out = true
        elseif pandoc.utils.stringify(el.content) == file then
          add_text(items, name, true)
        else
          inline_items(el.content, items, state)
        end
      else
        inline_items(el.content, items, state)
        if pandoc.utils.stringify(el.content) ~= target then
          add_text(items, japanese and '（' or ' (', false)
          add_text(items, target, true)
          add_text(items, japanese and '）' or ')', false)
        end
      end
    elseif t == 'Image' then
      state.left_out = true
    elseif t == 'Quoted' then
      local inner = {}
      inline_items(el.content, inner, state)
      quoted(items, inner)
    elseif t == 'RawInline' or t == 'Note' then
      -- Markup of a page and footnotes have no place in plain text.
    elseif el.content ~= nil then
      -- Emphasis, strong emphasis, spans: their text alone.
      inline_items(el.content, items, state)
    else
      add_text(items, pandoc.utils.stringify(el), false)
    end
  end
  return items
end

-- The next and the previous item that is not a source line break.
local function neighbour(items, i, step)
  local k = i + step
  while items[k] ~= nil and items[k].soft do
    k = k + step
  end
  return items[k]
end

-- Source line breaks become a space, except between two Japanese
-- characters or beside Japanese punctuation, where Japanese takes none.
local function settle(items)
  local out = {}
  for i, it in ipairs(items) do
    if it.soft then
      local before, after = neighbour(items, i, -1), neighbour(items, i, 1)
      local none = before ~= nil and after ~= nil and
          ((before.w == 2 and after.w == 2) or kPunctuation[before.c] or kPunctuation[after.c])
      if not none and before ~= nil and after ~= nil and not before.space then
        out[#out + 1] = char_item(0x20, false)
      end
    else
      out[#out + 1] = it
    end
  end
  return out
end

-- ------------------------------------------------------------- line breaks

-- Marks the items inside each short 「」 (a name, a label, a short
-- message), which a line breaks only where nothing else will do.
local kShortQuote = 40  -- columns
local function mark_quotes(items)
  for i, it in ipairs(items) do
    if it.c == 0x300C then
      local width, k = 0, i + 1
      while items[k] ~= nil and items[k].c ~= 0x300D and items[k].c ~= 0x300C and
          width <= kShortQuote do
        width = width + items[k].w
        k = k + 1
      end
      if items[k] ~= nil and items[k].c == 0x300D and width <= kShortQuote then
        for q = i + 1, k - 1 do
          items[q].quoted = true
        end
      end
    end
  end
  return items
end

-- Whether a line may break before item `i`: "normal", "weak" (only where
-- a line cannot break otherwise: inside a code span or a short 「」) or nil.
local function opportunity(items, i)
  local a, b = items[i - 1], items[i]
  local inside = b.quoted == true
  if inside and (kNoStart[b.c] or kNoEnd[a.c]) then
    return nil
  end
  if b.space then
    if b.code or inside then
      return 'weak'
    end
    if a.space then
      return nil
    end
    local k = i
    while items[k] ~= nil and items[k].space do
      k = k + 1
    end
    local after = items[k]
    if after == nil then
      return nil
    end
    -- A number stays with the counter or word that follows it: 1 つ, 512 バイト.
    if is_digit(a.c) and after.w == 2 then
      return nil
    end
    if kNoEnd[a.c] or kNoStart[after.c] then
      return nil
    end
    return 'normal'
  end
  if a.space or a.hard or b.hard then
    return nil
  end
  if a.w ~= 2 and b.w ~= 2 then
    return nil
  end
  if kNoEnd[a.c] or kNoStart[b.c] or kWaveDash[a.c] then
    return nil
  end
  if is_digit(a.c) and b.w == 2 then
    return nil
  end
  -- Inside a code span, and in English text between Japanese characters
  -- (a Japanese label, say), only where nothing else will do.
  if (a.code and b.code) or inside or not japanese then
    return 'weak'
  end
  return 'normal'
end

local function text_of(items, from, to)
  local parts = {}
  for k = from, to do
    parts[#parts + 1] = utf8.char(items[k].c)
  end
  return (table.concat(parts):gsub(' +$', ''))
end

local function width_of_text(text)
  local w = 0
  for _, c in utf8.codes(text) do
    w = w + (is_wide(c) and 2 or 1)
  end
  return w
end

-- The items broken into lines of at most `width` columns where the rules
-- allow; a line that cannot break runs longer.
local function wrap(items, width)
  items = mark_quotes(settle(items))
  local lines = {}
  local n = #items
  local start = 1
  while start <= n do
    while start <= n and items[start].space do
      start = start + 1
    end
    if start > n then
      break
    end
    local used, normal, weak, cut = 0, nil, nil, nil
    local i = start
    while i <= n do
      local it = items[i]
      if it.hard then
        cut = i
        break
      end
      if i > start then
        local kind = opportunity(items, i)
        if kind == 'normal' then
          normal = i
        elseif kind == 'weak' then
          weak = i
        end
        if used + it.w > width and (normal or weak) then
          cut = normal or weak
          break
        end
      end
      used = used + it.w
      i = i + 1
    end
    if cut == nil then
      lines[#lines + 1] = text_of(items, start, n)
      break
    end
    lines[#lines + 1] = text_of(items, start, cut - 1)
    start = items[cut].hard and cut + 1 or cut
  end
  return lines
end

-- ------------------------------------------------------------------ blocks

local render_blocks

local function append(lines, more, prefix, rest)
  for k, line in ipairs(more) do
    local lead = k == 1 and prefix or rest
    lines[#lines + 1] = line == '' and '' or (lead .. line)
  end
end

local function repeated(char, count)
  return string.rep(char, count)
end

-- A paragraph's lines, or nil when it is left out.
local function paragraph(inlines, width)
  local state = {}
  local items = inline_items(inlines, {}, state)
  if state.left_out then
    return nil
  end
  return wrap(items, width)
end

local function list(items, width, marker_of)
  local lines = {}
  local tight = true
  for _, item in ipairs(items) do
    if #item > 1 or (item[1] ~= nil and item[1].t == 'Para') then
      tight = false
    end
  end
  for k, item in ipairs(items) do
    local marker = marker_of(k)
    local indent = repeated(' ', width_of_text(marker))
    local body = render_blocks(item, width - width_of_text(marker))
    if #body > 0 then
      if not tight and #lines > 0 then
        lines[#lines + 1] = ''
      end
      append(lines, body, marker, indent)
    end
  end
  return lines
end

-- A table as aligned columns: each column as wide as its widest cell, the
-- widest columns narrowed until the table fits, each cell broken into lines
-- within its column, and a blank line between rows once a cell takes more
-- than one line.
local function table_lines(tbl, width)
  local simple = pandoc.utils.to_simple_table(tbl)
  local rows = {}
  local function cell_items(blocks)
    local items = {}
    for _, b in ipairs(blocks) do
      if b.content ~= nil then
        inline_items(b.content, items, {})
      end
    end
    return items
  end
  local header = {}
  local has_header = false
  for j, cell in ipairs(simple.headers) do
    header[j] = cell_items(cell)
    if #header[j] > 0 then
      has_header = true
    end
  end
  for _, row in ipairs(simple.rows) do
    local r = {}
    for j, cell in ipairs(row) do
      r[j] = cell_items(cell)
    end
    rows[#rows + 1] = r
  end
  local all = has_header and {header} or {}
  for _, r in ipairs(rows) do
    all[#all + 1] = r
  end
  local columns = #simple.aligns
  local gap = 2
  local indent = 2
  local natural, least = {}, {}
  for j = 1, columns do
    natural[j], least[j] = 1, 6
    for _, r in ipairs(all) do
      local w = 0
      for _, it in ipairs(settle(r[j] or {})) do
        w = w + it.w
      end
      natural[j] = math.max(natural[j], w)
    end
    if has_header then
      for _, line in ipairs(wrap(header[j], 1000)) do
        least[j] = math.max(least[j], width_of_text(line))
      end
    end
  end
  local widths = {}
  local total = indent + gap * (columns - 1)
  for j = 1, columns do
    widths[j] = natural[j]
    total = total + widths[j]
  end
  while total > width do
    local widest = nil
    for j = 1, columns do
      if widths[j] > least[j] and (widest == nil or widths[j] > widths[widest]) then
        widest = j
      end
    end
    if widest == nil then
      break
    end
    widths[widest] = widths[widest] - 1
    total = total - 1
  end
  -- Each cell's lines, and the columns widened where a cell could not break.
  local laid = {}
  for k, r in ipairs(all) do
    laid[k] = {}
    for j = 1, columns do
      laid[k][j] = wrap(r[j] or {}, widths[j])
      for _, line in ipairs(laid[k][j]) do
        widths[j] = math.max(widths[j], width_of_text(line))
      end
    end
  end
  local spaced = false
  for k = has_header and 2 or 1, #laid do
    for j = 1, columns do
      if #laid[k][j] > 1 then
        spaced = true
      end
    end
  end
  local lines = {}
  local function emit_row(cells)
    local height = 1
    for j = 1, columns do
      height = math.max(height, #cells[j])
    end
    for line = 1, height do
      local parts = {}
      for j = 1, columns do
        local text = cells[j][line] or ''
        parts[#parts + 1] = text .. repeated(' ', widths[j] - width_of_text(text))
      end
      lines[#lines + 1] = (repeated(' ', indent) .. table.concat(parts, repeated(' ', gap))):gsub(' +$', '')
    end
  end
  local rule = {}
  for j = 1, columns do
    rule[j] = repeated('-', widths[j])
  end
  rule = repeated(' ', indent) .. table.concat(rule, repeated(' ', gap))
  for k, cells in ipairs(laid) do
    if k == 1 and has_header then
      emit_row(cells)
      lines[#lines + 1] = rule
    else
      if spaced and k > (has_header and 2 or 1) then
        lines[#lines + 1] = ''
      end
      emit_row(cells)
    end
  end
  return lines
end

local function heading(level, inlines)
  local text = table.concat(wrap(inline_items(inlines, {}, {}), 1000), ' ')
  local rule = repeated(level == 3 and '-' or '=', width_of_text(text))
  if level == 1 then
    return {rule, text, rule}
  end
  return {text, rule}
end

-- The lines of `blocks` within `width` columns, a blank line between blocks.
render_blocks = function(blocks, width)
  local lines = {}
  local function add(more)
    if more == nil or #more == 0 then
      return
    end
    if #lines > 0 then
      lines[#lines + 1] = ''
    end
    append(lines, more, '', '')
  end
  for _, b in ipairs(blocks) do
    local t = b.t
    if t == 'Para' or t == 'Plain' then
      add(paragraph(b.content, width))
    elseif t == 'Header' then
      add(heading(b.level, b.content))
    elseif t == 'CodeBlock' then
      local code = {}
      for line in (b.text .. '\n'):gmatch('(.-)\n') do
        code[#code + 1] = line == '' and '' or ('    ' .. line)
      end
      add(code)
    elseif t == 'BulletList' then
      local marker = japanese and '・' or '- '
      add(list(b.content, width, function() return marker end))
    elseif t == 'OrderedList' then
      local first = b.start or 1
      add(list(b.content, width, function(k) return tostring(first + k - 1) .. '. ' end))
    elseif t == 'Table' then
      add(table_lines(b, width))
    elseif t == 'BlockQuote' then
      local inner = render_blocks(b.content, width - 4)
      local quoted_lines = {}
      append(quoted_lines, inner, '    ', '    ')
      add(quoted_lines)
    elseif t == 'Div' then
      add(render_blocks(b.content, width))
    elseif t == 'LineBlock' then
      local out = {}
      for _, line in ipairs(b.content) do
        append(out, wrap(inline_items(line, {}, {}), width), '', '')
      end
      add(out)
    elseif t == 'DefinitionList' then
      local out = {}
      for _, entry in ipairs(b.content) do
        append(out, wrap(inline_items(entry[1], {}, {}), width), '', '')
        for _, definition in ipairs(entry[2]) do
          append(out, render_blocks(definition, width - 4), '    ', '    ')
        end
      end
      add(out)
    end
    -- Raw HTML (the READMEs' comments) and rules are left out.
  end
  return lines
end

function Pandoc(doc)
  japanese = pandoc.utils.stringify(doc.meta.plain_language or '') == 'ja'
  for pair in pandoc.utils.stringify(doc.meta.zip_names or ''):gmatch('[^,]+') do
    local source, name = pair:match('^(.-):(.*)$')
    if source ~= nil then
      zip_names[source] = name
    end
  end
  local lines = render_blocks(doc.blocks, kWidth)
  return pandoc.Pandoc({pandoc.RawBlock('plain', table.concat(lines, '\n'))})
end
