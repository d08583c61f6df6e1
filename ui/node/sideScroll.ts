import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue'

const LIST_WINDOW = '.el-vl__window'

/**
 * A sideways scroll bar for the virtual tree under `area`: the tree's list window
 * scrolls up and down by itself and hides its own bars, while its rows may be wider
 * than the column. `bar` shows and moves the window's horizontal position; a
 * sideways wheel on the rows moves both.
 */
export function useSideScroll(area: Ref<HTMLElement | null>, bar: Ref<HTMLElement | null>) {
  /** The rows' full width, for the bar's content. */
  const contentWidth = ref(0)
  /** The rows are wider than the window. */
  const wider = ref(false)
  // The tree makes its list window anew when it turns from empty to filled.
  let list: HTMLElement | null = null

  const followList = () => {
    if (bar.value && list && bar.value.scrollLeft !== list.scrollLeft) bar.value.scrollLeft = list.scrollLeft
  }
  function measure() {
    const found = area.value?.querySelector<HTMLElement>(LIST_WINDOW) ?? null
    if (found !== list) {
      list?.removeEventListener('scroll', followList)
      list = found
      list?.addEventListener('scroll', followList, { passive: true })
    }
    contentWidth.value = list?.scrollWidth ?? 0
    wider.value = !!list && list.scrollWidth > list.clientWidth
  }
  function onBarScroll() {
    if (bar.value && list && list.scrollLeft !== bar.value.scrollLeft) list.scrollLeft = bar.value.scrollLeft
  }

  // Rows come and go as the tree scrolls, expands and takes new data.
  const rows = new MutationObserver(measure)
  onMounted(() => {
    if (area.value) rows.observe(area.value, { childList: true, subtree: true })
    measure()
  })
  onBeforeUnmount(() => {
    rows.disconnect()
    list?.removeEventListener('scroll', followList)
  })
  return { contentWidth, wider, measure, onBarScroll }
}
