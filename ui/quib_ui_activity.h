/* quib_ui_activity: the activity stack, up to 32 application-chosen ids; the top one is the
 * active activity. Main thread only. */
#ifndef QUIB_UI_ACTIVITY_H
#define QUIB_UI_ACTIVITY_H

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* Ignored when 32 ids are already pushed. */
void quib_ui_activity_push(int id);
/* Ignored when empty. */
void quib_ui_activity_pop(void);
/* The top id; 0 when the stack is empty. */
int quib_ui_activity_active(void);
int quib_ui_activity_depth(void);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_ACTIVITY_H */
