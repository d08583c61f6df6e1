import { describe, expect, it } from 'vitest'
import { probeFixture } from './support/probeFixture'
import { screenshotWhenPainted } from './support/screen'

// The real host window under the display: the shell shows with its Chinese
// texts drawn by a real font, and a screenshot is kept in test-artifacts/.

const probe = probeFixture()

// Waits for the shell and the host's version, then reports what shows.
const inspectShell = `
  const text = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.trim())
  // A real glyph differs from its neighbour's; missing ones all draw the same box.
  const glyph = (ch) => {
    const c = document.createElement('canvas')
    c.width = c.height = 40
    const g = c.getContext('2d')
    g.font = '28px ' + getComputedStyle(document.body).fontFamily
    g.fillText(ch, 4, 32)
    return c.toDataURL()
  }
  onPage('DOMContentLoaded', async () => {
    await until(() => window.PAGE_LOADED && document.querySelector('.version-line')?.textContent === 'v0.1.1', 50000, 'the shell and its version')
    await frames()
    const sidebar = document.querySelector('.sidebar').getBoundingClientRect()
    await report({
      path: location.pathname,
      title: document.title,
      menu: text('.el-menu-item'),
      active: text('.el-menu-item.is-active'),
      version: text('.version-line'),
      buttons: [...document.querySelectorAll('.title-bar [role="button"]')].map((b) => b.getAttribute('aria-label')),
      sidebar: [sidebar.width, sidebar.height],
      logo: document.querySelector('.logo').naturalWidth > 0,
      cjk: glyph('连') !== glyph('接') && glyph('连') !== glyph(' '),
    })
  })
`

describe('the shell in the real window', () => {
  it('shows the side bar, title bar and version with Chinese text drawn', async () => {
    probe.start(inspectShell)
    const data = await probe.report(60_000)
    expect(data).toEqual({
      path: '/',
      title: 'Tavrin 工具',
      menu: ['连接', '图色', '节点', '项目'],
      active: ['连接'],
      version: ['v0.1.1'],
      buttons: ['收起侧边栏', '主页', '刷新', '最小化', '置顶', '全屏', '关闭'],
      sidebar: [60, 720],
      logo: true,
      cjk: true,
    })
    expect(await screenshotWhenPainted('test-artifacts/shell-window.png')).toBeGreaterThanOrEqual(64)
    expect(await probe.stop()).toBe(0)
  })
})
