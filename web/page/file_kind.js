// What the page says of a file it cannot show as a disk: an archive, a raw
// sector image of another layout, or a file that is no disk image at all,
// each named by the evidence the module found in its bytes.
import { layoutText } from './layout_text.js';

const kArchives = { zip: 'kindZip', lzh: 'kindLzh', sevenZip: 'kindSevenZip', rar: 'kindRar', gzip: 'kindGzip' };
// The directory's verdicts (DirectoryVerdict) that say why bytes where the
// tool's directory would be are none: a sentence each.
const kVerdicts = new Map([[2, 'verdictNoEntries'], [3, 'verdictNotNames'], [4, 'verdictRepeated'],
  [5, 'verdictRunsUnread']]);
// The tool's layout: two sides of 15 sectors of 512 bytes.
const isToolGeometry = (l) => l?.sides === 2 && l.common.count === 15 && l.common.groups[0][0] === 512;

// The sentences ([key, params] parts each) that say why the directory is
// not the tool's: one, if the verdict says why.
export const verdictSentences = (verdict) => (kVerdicts.has(verdict) ? [[[kVerdicts.get(verdict)]]] : []);

function rawSentences(f, name) {
  const size = f.fileSize;
  const layout = layoutText(f.layout, false);
  let first;
  if (f.fat12) first = [['kindRawFat12', { name, size, layout }]];
  else if (f.otherLayout) first = [['kindRawTwo', { name, size, layout, other: layoutText(f.otherLayout, false) }]];
  else first = [['kindRaw', { name, size, layout }]];
  // A raw image of the tool's size and no MS-DOS disk: why it is not read
  // as the tool's.
  return [first, ...(!f.fat12 && isToolGeometry(f.layout) ? verdictSentences(f.directory) : [])];
}

// The message's sentences for the file `name` whose facts are `identity`,
// or null for a file the page shows as a disk.
export function kindSentences(identity, name) {
  switch (identity.kind) {
    case 'd88':
    case 'rawTool':
      return null;
    case 'empty':
      return [[['empty', { name }]]];
    case 'tooShort':
      return [[['notD88', { name }]]];
    case 'rawOther':
      return rawSentences(identity, name);
    case 'unreadable':
      return [[['kindUnreadable', { name }]]];
    default:
      return [[[kArchives[identity.kind] ?? 'kindNotD88', { name }]]];
  }
}
