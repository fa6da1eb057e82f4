#!/usr/bin/env python3
"""Writes replay/mixed.txt: a driver script of mixed input on an 800 x 600
view, as a person might give it, from a fixed seed so that it is the same
every time it is made. One line per step:
  a SECONDS                              the clock moves on
  t ID PHASE X Y TYPE FORCE MAXFORCE     a touch changes (phases and types
                                         as the toolkit numbers them)
  p X Y MASK                             the pointer, buttons held
  h X Y                                  the pointer hovers
Usage: make_replay_script.py [output]
"""
import random
import sys

FRAME = 1 / 60


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'replay/mixed.txt'
    rng = random.Random(72)
    lines, events, next_id = [], 0, 1

    def step(line):
        nonlocal events
        lines.append(line)
        events += 1

    def wait(seconds):
        lines.append(f'a {seconds:.4f}')

    def point():
        return rng.uniform(20, 780), rng.uniform(20, 580)

    while events < 2000:
        kind = rng.choice(['tap', 'tap', 'drag', 'scroll', 'pinch', 'pointer', 'hover', 'pencil', 'press', 'hard'])
        if kind in ('tap', 'hard', 'press', 'drag'):
            x, y = point()
            i, next_id = next_id, next_id + 1
            step(f't {i} 0 {x:.2f} {y:.2f} 0 0 0')
            if kind == 'hard':
                step(f't {i} 1 {x:.2f} {y:.2f} 0 {rng.uniform(0.1, 1):.3f} 1')
            if kind == 'press':
                wait(0.5)
            if kind == 'drag':
                for _ in range(rng.randint(3, 12)):
                    wait(FRAME)
                    x, y = x + rng.uniform(-15, 15), y + rng.uniform(-15, 15)
                    step(f't {i} 1 {x:.2f} {y:.2f} 0 0 0')
            wait(FRAME)
            step(f't {i} 3 {x:.2f} {y:.2f} 0 0 0')
        elif kind in ('scroll', 'pinch'):
            x, y = point()
            a, b, next_id = next_id, next_id + 1, next_id + 2
            span = 60
            dx, dy = rng.uniform(-5, 5), rng.uniform(-8, 8)
            grow = rng.uniform(-4, 6) if kind == 'pinch' else 0
            for n in range(rng.randint(4, 12)):
                phase = 0 if n == 0 else 1
                step(f't {a} {phase} {x - span / 2:.2f} {y:.2f} 0 0 0')
                step(f't {b} {phase} {x + span / 2:.2f} {y:.2f} 0 0 0')
                wait(FRAME)
                x, y, span = x + dx, y + dy, max(10, span + grow)
            step(f't {a} 3 {x - span / 2:.2f} {y:.2f} 0 0 0')
            if rng.random() < 0.5:
                wait(FRAME)
            step(f't {b} 3 {x + span / 2:.2f} {y:.2f} 0 0 0')
        elif kind == 'pointer':
            x, y = point()
            mask = rng.choice([1, 1, 2, 3, 4])
            step(f'p {x:.2f} {y:.2f} {mask}')
            for _ in range(rng.randint(1, 6)):
                wait(FRAME)
                x, y = x + rng.uniform(-20, 20), y + rng.uniform(-20, 20)
                step(f'p {x:.2f} {y:.2f} {mask}')
            step(f'p {x:.2f} {y:.2f} 0')
        elif kind == 'hover':
            x, y = point()
            for _ in range(rng.randint(2, 8)):
                step(f'h {x:.2f} {y:.2f}')
                wait(FRAME)
                x, y = x + rng.uniform(-10, 10), y + rng.uniform(-10, 10)
        else:
            x, y = point()
            i, next_id = next_id, next_id + 1
            points = rng.randint(2, 10)
            for n in range(points):
                phase = 0 if n == 0 else (3 if n == points - 1 else 1)
                step(f't {i} {phase} {x:.2f} {y:.2f} 2 {rng.uniform(0, 4.2):.3f} 4.167')
                wait(FRAME)
                x, y = x + rng.uniform(-8, 8), y + rng.uniform(-8, 8)
        wait(rng.choice([0.05, 0.2, 0.4, 1.0]))
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
