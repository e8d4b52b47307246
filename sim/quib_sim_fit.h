/* The simulator's window scale, apart from SDL so that its rule can be tested alone. Not
 * installed: the simulator's own. */
#ifndef QUIB_SIM_FIT_H
#define QUIB_SIM_FIT_H

/* The largest scale up to the one asked for at which a w x h surface fits a screen area of
 * screen_w x screen_h; 1 when none does, and the scale asked for when a size is unknown (0 or
 * less). Never below 1. A window taller than the screen would hide the bottom of every page. */
static inline int quib_sim_fit_scale(int asked, int w, int h, int screen_w, int screen_h) {
    int scale = asked;
    if (w <= 0 || h <= 0 || screen_w <= 0 || screen_h <= 0) return scale < 1 ? 1 : scale;
    while (scale > 1 && (w > screen_w / scale || h > screen_h / scale)) --scale;
    return scale < 1 ? 1 : scale;
}

#endif /* QUIB_SIM_FIT_H */
