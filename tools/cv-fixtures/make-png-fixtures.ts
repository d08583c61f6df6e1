// Writes the PNG fixtures of the image tool's end-to-end suite. Run by hand:
//   npx rolldown tools/cv-fixtures/make-png-fixtures.ts --platform node --format esm --file /tmp/png-fixtures.mjs
//   node /tmp/png-fixtures.mjs tests/fixtures/image
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { encodePng, fixturePixel } from '../../tests/e2e/support/png.ts'

const dir = process.argv[2]
writeFileSync(join(dir, 'picture-gama.png'), encodePng(40, 30, fixturePixel, 100000))
writeFileSync(join(dir, 'template.png'), encodePng(8, 6, (x, y) => fixturePixel(x + 22, y + 12), 45455))
writeFileSync(join(dir, 'template-flat.png'), encodePng(6, 6, () => [90, 90, 90, 255]))
writeFileSync(join(dir, 'template-large.png'), encodePng(50, 20, (x, y) => [x, y, 0, 255]))
