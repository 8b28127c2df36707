-- A pandoc filter that fails where Markdown, as GitHub renders it, shows a
-- half-width space in Japanese text: a source line break inside a paragraph
-- (which the page shows as a space) or a typed space, between two Japanese
-- characters or beside Japanese punctuation. A space beside a code span is
-- the text's own style and stays. It names each place it finds.

-- Japanese text: kana, kanji and Japanese punctuation (U+3000 to U+9FFF),
-- and the full-width forms (U+FF00 to U+FFEF).
local function is_japanese(c)
  return c ~= nil and ((c >= 0x3000 and c <= 0x9FFF) or (c >= 0xFF00 and c <= 0xFFEF))
end

local kPunctuation = {}
for _, c in utf8.codes('、。，．・：；？！（）「」『』【】〔〕［］｛｝') do
  kPunctuation[c] = true
end

local function first_char(text)
  for _, c in utf8.codes(text) do
    return c
  end
end

local function last_char(text)
  local last
  for _, c in utf8.codes(text) do
    last = c
  end
  return last
end

local faults = {}

-- Up to `count` characters of `text`, from its end when `from_end`.
local function clip(text, count, from_end)
  local chars = {}
  for _, c in utf8.codes(text) do
    chars[#chars + 1] = utf8.char(c)
  end
  if #chars <= count then
    return text
  end
  if from_end then
    return table.concat(chars, '', #chars - count + 1)
  end
  return table.concat(chars, '', 1, count)
end

-- The text around inline `i`, for the report.
local function context(inlines, i)
  local before = pandoc.utils.stringify({table.unpack(inlines, math.max(1, i - 3), i - 1)})
  local after = pandoc.utils.stringify({table.unpack(inlines, i + 1, i + 3)})
  return clip(before, 16, true) .. (inlines[i].t == 'SoftBreak' and ' ⏎ ' or ' ␣ ') ..
      clip(after, 16, false)
end

function Inlines(inlines)
  for i, el in ipairs(inlines) do
    if (el.t == 'SoftBreak' or el.t == 'Space') and i > 1 and i < #inlines then
      local left, right = inlines[i - 1], inlines[i + 1]
      local typed = el.t == 'Space'
      if not (typed and (left.t == 'Code' or right.t == 'Code')) then
        local a = last_char(pandoc.utils.stringify(left))
        local b = first_char(pandoc.utils.stringify(right))
        if (is_japanese(a) and is_japanese(b)) or kPunctuation[a] or kPunctuation[b] then
          faults[#faults + 1] = context(inlines, i)
        end
      end
    end
  end
end

function Pandoc(doc)
  if #faults > 0 then
    error(#faults .. (#faults == 1 and ' half-width space' or ' half-width spaces') ..
          ' in Japanese text, each a source line break (⏎) or a ' ..
          'typed space (␣); put each paragraph on one source line:\n  ' ..
          table.concat(faults, '\n  '))
  end
  return doc
end
